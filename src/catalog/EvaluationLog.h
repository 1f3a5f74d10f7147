#pragma once
// Writes the decisions of a setups evaluation to the support log, one line each.
#include "common/EvaluationTrace.h"
#include "common/Diagnostics.h"

namespace zu {

class EvaluationLog final : public EvaluationTrace {
public:
    explicit EvaluationLog(const Diagnostics& diagnostics) : diagnostics_(diagnostics) {}

    void versionChosen(const std::string& version, bool fromRegistry) override;
    void productChecked(const std::string& productCode, int state) override;
    void uploadsProbed(const std::string& key, const std::string& folder, std::size_t listSize) override;
    void folderMissing(const std::string& folderText, bool required) override;
    void fileDecided(const FileDecision& decision) override;
    void folderCompared(std::size_t index, FolderSource source, const std::string& folderText, int result) override;
    void answeredMessage(int messageId, const std::string& reason) override;

private:
    const Diagnostics& diagnostics_;
};

}  // namespace zu
