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
    void setupHeldBack(const std::string& id, const std::string& name, const std::string& reason) override;
    void answeredSetups(const std::vector<std::string>& offered) override;
    void answeredAsServed(int folderCode) override;

private:
    const Diagnostics& diagnostics_;
};

// Keeps the catalogued files the evaluation found older than the catalogue, with the setup
// each switched on: after that setup's installation they should be new.
class OutdatedFiles final : public EvaluationTrace {
public:
    explicit OutdatedFiles(std::vector<FileDecision>& kept) : kept_(kept) { kept_.clear(); }
    void fileDecided(const FileDecision& decision) override {
        if (decision.verdict == FileVerdict::Outdated && !decision.setupId.empty()) kept_.push_back(decision);
    }

private:
    std::vector<FileDecision>& kept_;
};

}  // namespace zu
