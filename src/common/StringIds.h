/*
 * Names the integer ids of the control's string table entries, so code asks for a text by
 * constant. Each value must equal the id of its row in the table, and every value here is
 * distinct.
 */
#pragma once
// Ids of the string table entries (see resources/strings.tsv).
namespace zu::sid {
// The two type names sit at 1 and 2, apart from the 200-range texts that start with the property
// page caption.
inline constexpr int controlTypeName = 1;
inline constexpr int propPageTypeName = 2;
inline constexpr int propPageCaption = 200;
// Ids 212 to 230 follow one another without a gap; no id here uses 201 to 211.
inline constexpr int installUpgradeWindowsInstaller = 212;
inline constexpr int installContactVendor = 213;
inline constexpr int installNotInstalled = 214;
inline constexpr int installAnotherInProgress = 215;
inline constexpr int installPackageNotOpened = 216;
inline constexpr int installDiskOrTemp = 217;
inline constexpr int installPatchNotOpened = 218;
inline constexpr int installVersionDiffers = 219;
inline constexpr int installOther = 220;
inline constexpr int uploadedAmounts = 221;
inline constexpr int receivedAmounts = 222;
inline constexpr int installPolicy = 223;
inline constexpr int installPlatform = 224;
inline constexpr int noInstalledVersion = 225;
inline constexpr int catalogUnavailable = 226;
inline constexpr int updatesUndetermined = 227;
inline constexpr int downloadTitle = 228;
inline constexpr int installTitle = 229;
inline constexpr int uploadTitle = 230;
// Texts of the update run outside the classic 212-230 table.
inline constexpr int buttonCancel = 1100;
// The 1100-range ids run consecutively from here to 1119, the last before the numbering jumps.
inline constexpr int buttonClose = 1101;
inline constexpr int leaveQuestion = 1102;
inline constexpr int errorCaption = 1103;
inline constexpr int downloadStep = 1104;
inline constexpr int installNotDone = 1105;
inline constexpr int downloadDone = 1106;
inline constexpr int uploadStep = 1107;
inline constexpr int uploadFailedStatus = 1108;
inline constexpr int uploadFailedBox = 1109;
inline constexpr int uploadDone = 1110;
inline constexpr int uploadSendFailed = 1111;
inline constexpr int installStep = 1112;
inline constexpr int installDone = 1113;
inline constexpr int restartQuestion = 1114;
inline constexpr int restartCaption = 1115;
inline constexpr int errorCodeLine = 1116;
inline constexpr int downloadHttpStatus = 1117;
inline constexpr int transferTimedOut = 1118;
inline constexpr int downloadShortBody = 1119;
// No id here uses 1120 to 1139; the download failure texts resume at 1140.
inline constexpr int downloadHashMismatch = 1140;
inline constexpr int downloadSizeMismatch = 1141;
inline constexpr int downloadHashMissing = 1142;
inline constexpr int downloadCredentialsCancelled = 1143;
inline constexpr int downloadRefusedAddress = 1144;
inline constexpr int downloadTooManyRedirects = 1145;
// A setup refused for what the catalogue promised: 1147 holds "<motivo>" for the reason.
inline constexpr int downloadRefusedBox = 1147;
// 1149 is skipped after this id, and 1153 to 1159 after 1152.
inline constexpr int installInstalledNothing = 1148;
inline constexpr int uploadCredentialsDeclined = 1150;
inline constexpr int installWaitingForOther = 1151;
inline constexpr int installSignatureRefused = 1152;
// Holds "<versao>" for the version the setup brings.
inline constexpr int installVersionNotReached = 1160;
}  // namespace zu::sid
