/*
 * Hands out the adapters this struct owns as pointers, gathered into the update run's ports and
 * into a control's PortsBuilder, beside the front-end pieces passed in. Every pointer refers to a
 * member or to an argument, so the Win32Adapters object and those arguments must outlive what is
 * built from them.
 */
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

PortsBuilder Win32Adapters::ports(UpdatePorts& update, PageSite& site, DiagnosticLog* log) {
    // The one download client serves both as .http here and as update.download.
    return PortsBuilder{.xml = &xml,
                        .http = &download,
                        .registry = &registry,
                        .files = &files,
                        .clock = &clock,
                        .installer = &installer,
                        .shell = &shell,
                        .strings = &strings,
                        .locale = &locale,
                        .update = &update,
                        .site = &site,
                        .policy = &policy,
                        .digests = &digests,
                        .signatures = &signatures,
                        .ecdsa = &ecdsa,
                        .seenSerials = &seenSerials,
                        .wallClock = &wallClock,
                        .log = log};
}

}  // namespace zu::win
