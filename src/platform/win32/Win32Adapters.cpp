#include "platform/win32/Win32Adapters.h"

namespace zu::win {

UpdatePorts Win32Adapters::updatePorts(ModalDialogRunner& dialog, MessageBoxes& boxes, Restarter& restarter) {
    UpdatePorts update;
    update.download = &download;
    update.upload = &upload;
    update.uuids = &uuids;
    update.dialog = &dialog;
    update.boxes = &boxes;
    update.restarter = &restarter;
    return update;
}

Ports Win32Adapters::ports(UpdatePorts& update, PageSite& site, DiagnosticLog* log, DownloadClient* catalogues,
                           Installer* installerInstead) {
    Ports ports{xml,   catalogues ? *catalogues : download, registry, files, clock,
                installerInstead ? *installerInstead : installer, shell, strings, locale, update, site, policy, digests,
                signatures, ecdsa, seenSerials, wallClock};
    ports.log = log;
    return ports;
}

}  // namespace zu::win
