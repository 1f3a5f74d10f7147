#pragma once
// Port: an observer of the setups evaluation, told each decision as it is taken. The
// evaluation takes the same path whoever listens; NoEvaluationTrace listens to nothing, and
// for it the decisions that cost something to describe are not composed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zu {

enum class FileVerdict {
    UpToDate,          // found, not older than the catalogue: entry removed
    Outdated,          // found, older: its setup switched on
    MissingRequired,   // not found, required: the walk ends with 1
    MissingMandatory,  // not found, mandatory: its setup switched on
    MissingOptional,   // not found, neither: entry removed
};

struct FileDecision {
    std::string entryPath;  // folder text + "\" + name
    std::string foundPath;  // the path that was compared (component or catalogued); empty when missing
    FileVerdict verdict = FileVerdict::UpToDate;
    std::int64_t fileInstant = 0;     // when found: last write, seconds since 1970 UTC
    std::int64_t releaseInstant = 0;  // when found: the catalogued `lastmodified`
    std::string setupId;              // the entry's `setup`; empty when it has none
};

// Which folder text of a top-level `dir` was compared.
enum class FolderSource { Path, Registry };

class EvaluationTrace {
public:
    virtual ~EvaluationTrace() = default;
    // False for an observer that drops everything: decisions are then not composed.
    virtual bool listening() const { return true; }
    virtual void versionChosen(const std::string& version, bool fromRegistry) {}
    virtual void catalogueRequested(const std::string& url) {}
    virtual void productChecked(const std::string& productCode, int state) {}
    // One CollectUploadFiles call and the size of the upload list after it.
    virtual void uploadsProbed(const std::string& key, const std::string& folder, std::size_t listSize) {}
    // A folder (top-level or nested) that is absent or has an empty text.
    virtual void folderMissing(const std::string& folderText, bool required) {}
    virtual void fileDecided(const FileDecision& decision) {}
    // One comparison of the top-level `dir` at `index` (0-based, among `dirs/dir`).
    virtual void folderCompared(std::size_t index, FolderSource source, const std::string& folderText,
                                int result) {}
    // The evaluation ends with the error catalogue carrying message `messageId`.
    virtual void answeredMessage(int messageId, const std::string& reason) {}
    // A setup that the catalogue or a file switched on, held back on this machine by its
    // channel, a pin, a halt or its staged rollout; `reason` says which ("halted").
    virtual void setupHeldBack(const std::string& id, const std::string& name, const std::string& reason) {}
    // The evaluation ends with the catalogue evaluated: the setups it offers ("id name"),
    // in the answer's order.
    virtual void answeredSetups(const std::vector<std::string>& offered) {}
    // The evaluation ends with the server's own answer: the catalogue as received (no
    // setups section, `folderCode` 0) or its error description for a folder (1 or 2).
    virtual void answeredAsServed(int folderCode) {}
};

class NoEvaluationTrace final : public EvaluationTrace {
public:
    bool listening() const override { return false; }
};

// Tells two observers each decision, `first` first.
class EvaluationTraceTee final : public EvaluationTrace {
public:
    EvaluationTraceTee(EvaluationTrace& first, EvaluationTrace& second) : first_(first), second_(second) {}
    bool listening() const override { return first_.listening() || second_.listening(); }
    void versionChosen(const std::string& version, bool fromRegistry) override {
        first_.versionChosen(version, fromRegistry);
        second_.versionChosen(version, fromRegistry);
    }
    void catalogueRequested(const std::string& url) override {
        first_.catalogueRequested(url);
        second_.catalogueRequested(url);
    }
    void productChecked(const std::string& productCode, int state) override {
        first_.productChecked(productCode, state);
        second_.productChecked(productCode, state);
    }
    void uploadsProbed(const std::string& key, const std::string& folder, std::size_t listSize) override {
        first_.uploadsProbed(key, folder, listSize);
        second_.uploadsProbed(key, folder, listSize);
    }
    void folderMissing(const std::string& folderText, bool required) override {
        first_.folderMissing(folderText, required);
        second_.folderMissing(folderText, required);
    }
    void fileDecided(const FileDecision& decision) override {
        first_.fileDecided(decision);
        second_.fileDecided(decision);
    }
    void folderCompared(std::size_t index, FolderSource source, const std::string& folderText, int result) override {
        first_.folderCompared(index, source, folderText, result);
        second_.folderCompared(index, source, folderText, result);
    }
    void answeredMessage(int messageId, const std::string& reason) override {
        first_.answeredMessage(messageId, reason);
        second_.answeredMessage(messageId, reason);
    }
    void setupHeldBack(const std::string& id, const std::string& name, const std::string& reason) override {
        first_.setupHeldBack(id, name, reason);
        second_.setupHeldBack(id, name, reason);
    }
    void answeredSetups(const std::vector<std::string>& offered) override {
        first_.answeredSetups(offered);
        second_.answeredSetups(offered);
    }
    void answeredAsServed(int folderCode) override {
        first_.answeredAsServed(folderCode);
        second_.answeredAsServed(folderCode);
    }

private:
    EvaluationTrace& first_;
    EvaluationTrace& second_;
};

}  // namespace zu
