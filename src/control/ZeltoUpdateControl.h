#pragma once
// The object a page scripts: its properties, the chosen-setup list and the entry points
// of its five methods. Platform-neutral; the COM module wraps it.
#include <cstdint>
#include <string>

#include "common/ComError.h"
#include "control/PersistedForm.h"
#include "state/ControlState.h"
#include "state/Ports.h"

namespace zu {

class EvaluationTrace;

// What a call that would change the control gets while its update run is in progress
// (another Update, GetXMLSetups, GetXMLProducts, AddSetup, RemoveSetup, a property write):
// HRESULT_FROM_WIN32(ERROR_BUSY), 0x800700AA, "the requested resource is in use". A page
// sees it as e.number; the run's work lists and the chosen setups stay as they were.
inline constexpr HResult kBusyUpdating = hr::fromWin32(170);

class ZeltoUpdateControl {
public:
    // Finds the application-data folder once, through the shell port.
    explicit ZeltoUpdateControl(const Ports& ports);

    const ControlProperties& properties() const { return state_.props; }
    // Stores the properties as given and marks the control modified; nothing is validated.
    void setProperties(const ControlProperties& props);
    template <class T>
    void setProperty(T ControlProperties::*member, T value) {
        state_.props.*member = std::move(value);
        modified_ = true;
    }

    // Whether the hosting page may script or initialise the control. Asked at every entry
    // from a host: a host may give, change or take away its site at any time. The answer
    // follows the page the control answers to (state/PageMemory.h).
    bool mayBeDriven();
    // The container gave or took away a site: the page it names, if any, is remembered at
    // once, so that taking the site away later never leaves a host without a page.
    void sitesChanged() noexcept;
    // Initialises the properties and `extent` from persisted data, keeping the modified
    // flag. False, and nothing changed, when the hosting page may not drive the control.
    bool loadPersisted(const PersistLookup& lookup, Extent& extent);

    bool isModified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }

    void addSetup(std::int16_t setupId);
    void removeSetup(std::int16_t setupId);

    // `observer`, when given, is told each decision of the evaluation (besides the support
    // log); the answer is the same whoever listens.
    std::string getXmlSetups(EvaluationTrace* observer = nullptr);
    std::string getXmlProducts();
    // Runs one update; a call while a run is in progress throws ComError(kBusyUpdating).
    bool update();

    // True from the start of update() until it returns (its dialog pumps messages, so the
    // host can call in meanwhile).
    bool isUpdating() const { return updating_; }
    // Throws ComError(kBusyUpdating) while an update run is in progress.
    void refuseWhileUpdating() const;

    ControlState& state() { return state_; }
    const ControlState& state() const { return state_; }
    const Ports& ports() const { return ports_; }

private:
    Ports ports_;
    ControlState state_;
    bool modified_ = false;
    bool updating_ = false;
};

}  // namespace zu
