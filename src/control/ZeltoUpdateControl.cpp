/*
 * Holds the control's state and ports and hands state_ and ports_ to the catalog, trust and update
 * modules for each entry. Trust is evaluated afresh on every mayBeDriven call. The modified flag
 * follows the property setters but not persisted loads. updating_ is raised only for the span of
 * update(), so refuseWhileUpdating can turn away calls that arrive during the run.
 */
#include "control/ZeltoUpdateControl.h"

#include <algorithm>

#include "catalog/CatalogMethods.h"
#include "catalog/EvaluationLog.h"
#include "common/Diagnostics.h"
#include "common/EvaluationTrace.h"
#include "common/Shell.h"
#include "trust/ControlTrust.h"
#include "update/UpdateCommand.h"

namespace zu {

ZeltoUpdateControl::ZeltoUpdateControl(const Ports& ports) : ports_(ports) {
    state_.tokens.appDataFolder = ports_.shell.appDataFolder();
}

void ZeltoUpdateControl::setProperties(const ControlProperties& props) {
    state_.props = props;
    modified_ = true;
}

bool ZeltoUpdateControl::mayBeDriven() { return trustPolicyNow(state_, ports_).mayDrive(); }

void ZeltoUpdateControl::sitesChanged() noexcept {
    try {
        state_.pageMemory.judge(ports_.site.heldSites());
    } catch (...) {
        state_.pageMemory.lostTrack();  // never taken for a host without a page
    }
}

bool ZeltoUpdateControl::loadPersisted(const PersistLookup& lookup, Extent& extent) {
    if (!mayBeDriven()) return false;
    loadPersistedForm(state_.props, extent, lookup);
    return true;
}

void ZeltoUpdateControl::addSetup(std::int16_t setupId) {
    // Duplicates are kept, and removeSetup erases every copy: add 3 twice, remove 3 once, and none
    // is left.
    state_.chosenSetups.push_back(static_cast<std::int32_t>(setupId));
}

void ZeltoUpdateControl::removeSetup(std::int16_t setupId) {
    std::erase(state_.chosenSetups, static_cast<std::int32_t>(setupId));
}

std::string ZeltoUpdateControl::getXmlSetups(EvaluationTrace* observer) {
    const Diagnostics diagnostics(ports_.log);
    // With diagnostics off nothing collects outdated files, so the list is emptied rather than
    // left over from an earlier call.
    if (!diagnostics.enabled()) {
        state_.outdatedFiles.clear();
        return zu::getXmlSetups(state_, ports_, observer);
    }
    EvaluationLog log(diagnostics);
    OutdatedFiles outdated(state_.outdatedFiles);
    EvaluationTraceTee logged(log, outdated);
    if (!observer) return zu::getXmlSetups(state_, ports_, &logged);
    EvaluationTraceTee both(logged, *observer);
    return zu::getXmlSetups(state_, ports_, &both);
}

std::string ZeltoUpdateControl::getXmlProducts() { return zu::getXmlProducts(state_, ports_); }

void ZeltoUpdateControl::refuseWhileUpdating() const {
    if (updating_) throw ComError(kBusyUpdating, "an update is in progress");
}

bool ZeltoUpdateControl::update() {
    refuseWhileUpdating();
    // The guard lowers updating_ whether runUpdate returns or throws, so a failed run does not
    // refuse later calls.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(updating_);
    return runUpdate(state_, ports_);
}

}  // namespace zu
