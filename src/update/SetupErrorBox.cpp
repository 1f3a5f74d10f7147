/*
 * Builds the text of the setup error box by filling in the product and file placeholders, then
 * shows it with the error caption. A refusal first places its reason into the refusal template and
 * then takes the same path.
 */
#include "update/SetupErrorBox.h"

#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/Text.h"
#include "update/DialogView.h"
#include "update/PhaseServices.h"

namespace zu {

void showSetupError(std::string message, const std::string& productName, const std::string& fileName,
                    const std::string& codeLine, const PhaseServices& services) {
    replaceAll(message, "<produto>", productName);
    replaceAll(message, "<setup>", fileName);
    // An empty codeLine adds no blank lines.
    if (!codeLine.empty()) message += "\n\n" + codeLine;
    services.boxes.show(message, services.strings.load(sid::errorCaption), BoxStyle::OkError);
}

void showSetupRefusal(const std::string& reason, const std::string& productName, const std::string& fileName,
                      const PhaseServices& services) {
    std::string message = services.strings.load(sid::downloadRefusedBox);
    // The reason goes in first, so any "<produto>" or "<setup>" it holds is replaced as well.
    replaceAll(message, "<motivo>", reason);
    showSetupError(message, productName, fileName, {}, services);
}

}  // namespace zu
