#pragma once
// The "Erro" box that tells the user why a setup was not installed.
#include <string>

namespace zu {

struct PhaseServices;

// `message` with every "<produto>" replaced by the product name and every "<setup>" by
// the setup's file name, followed by an empty line and `codeLine` when there is one.
void showSetupError(std::string message, const std::string& productName, const std::string& fileName,
                    const std::string& codeLine, const PhaseServices& services);

// The box for a setup refused for what the catalogue promised about its file (`reason`).
void showSetupRefusal(const std::string& reason, const std::string& productName, const std::string& fileName,
                      const PhaseServices& services);

}  // namespace zu
