#pragma once
// The control's state: what one method leaves for a later one. The control owns all of
// it for its whole life; the methods of the catalog and update subsystems work on it.
#include <cstdint>
#include <string>
#include <vector>

#include "common/EvaluationTrace.h"
#include "common/XmlDom.h"
#include "common/PathTokens.h"
#include "common/WorkLists.h"
#include "state/PageMemory.h"

namespace zu {

// The seven script-visible, persisted properties.
struct ControlProperties {
    bool allowUploads = false;
    std::string downloadURL;
    std::string catalogURL;
    std::string productsCatalogURL;
    std::string productName;
    std::string productVersion;
    std::string uploadURL;

    bool operator==(const ControlProperties&) const = default;
};

struct ControlState {
    // Worked out by GetXMLSetups.
    std::string workingProductName;
    std::string effectiveVersion;
    std::string productCode;
    std::string productId;
    // "$PRODUCT_REGPATH" (GetXMLSetups) and "$CSIDL_APPDATA" (constructor).
    PathTokens tokens;
    // Setup ids chosen by AddSetup/RemoveSetup; emptied only at construction.
    std::vector<std::int32_t> chosenSetups;
    // The kept catalogue and handles into it (see catalog/LoadCatalog.h).
    XmlDocument catalogDocument;
    XmlNode catalog;
    XmlNode setups;
    XmlNode dirs;
    XmlNode errors;
    XmlNode uploading;
    XmlNode products;
    XmlNode currentProductCode;
    // Why the last catalogue fetched was refused by the machine's catalogue keys ("rollback:
    // serial 3 is below 5..."); empty when it was not.
    std::string catalogRefusal;
    // When the support log is on: the files the last GetXMLSetups found older than the
    // catalogue, each with the setup it switched on (checked again after that setup's
    // installation, for the log).
    std::vector<FileDecision> outdatedFiles;
    // Work lists of the update run.
    UploadItemList uploadItems;
    SetupItemList setupItems;

    ControlProperties props;

    // The page the control answers to: the most recent one it was given, kept after its
    // site is taken away (see state/PageMemory.h).
    PageMemory pageMemory;
};

}  // namespace zu
