#pragma once
// The Win32 adapters every front end composes (the COM module, the command-line program):
// XML, registry, files, installer, transfers, strings, trust facts. What differs between
// front ends (the page or its absence, the dialog, boxes, restart, the log) they add.
#include <windows.h>

#include "platform/win32/BCryptDigest.h"
#include "platform/win32/BCryptEcdsa.h"
#include "platform/win32/MsXmlDom.h"
#include "platform/win32/MsiInstaller.h"
#include "platform/win32/RegistryPolicyStore.h"
#include "platform/win32/RegistrySeenSerials.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Registry.h"
#include "platform/win32/Win32System.h"
#include "platform/win32/WinInetDownloadClient.h"
#include "platform/win32/WinInetUploadClient.h"
#include "platform/win32/WinTrustSignatures.h"
#include "common/WallClock.h"
#include "state/Ports.h"
#include "state/UpdatePorts.h"

namespace zu::win {

struct Win32Adapters {
    // `module` holds the string table.
    explicit Win32Adapters(HINSTANCE module) : strings(module) {}
    Win32Adapters(const Win32Adapters&) = delete;
    Win32Adapters& operator=(const Win32Adapters&) = delete;

    // The update run's ports: these transfers and uuids, the front end's dialog, boxes
    // and restart.
    UpdatePorts updatePorts(ModalDialogRunner& dialog, MessageBoxes& boxes, Restarter& restarter);
    // A control's ports over these adapters, by name: a front end replaces any it has its
    // own of before building.
    PortsBuilder ports(UpdatePorts& update, PageSite& site, DiagnosticLog* log);

    MsXmlFactory xml;
    Win32Registry registry;
    Win32FileSystem files;
    CrtClock clock;
    MsiInstaller installer;
    ShellFolders shell;
    ResourceStrings strings;
    AnsiLocale locale;
    WinInetDownloadClient download;  // catalogues and the update run's downloads
    WinInetUploadClient upload;
    RpcUuidSource uuids;
    RegistryPolicyStore policy;
    BCryptDigests digests;
    WinTrustSignatures signatures;
    BCryptEcdsa ecdsa;
    RegistrySeenSerials seenSerials;
    SystemWallClock wallClock;
};

}  // namespace zu::win
