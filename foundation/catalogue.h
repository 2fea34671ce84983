/*
 * Gathers the fixed texts the programs write, as string_view constants grouped by use. The groups
 * are coded error lines, the pieces that make up delivery result details, codes for places where
 * an unexpected error is caught, and lines without a code. Coded lines follow "ERRnnnnn : text",
 * and the leading digits of the code group the subject: 000 general, 001 MySQL, 002 files and
 * directories, 003 network, 004 threads, 005 charts and exports.
 */
#pragma once

// The system's own texts: error codes, log lines and dialog texts.

#include <string_view>

// Every text the programs write into the diagnostic log or show in a dialog, in one place.
namespace trevalon::catalogue {

// Each coded line puts the code, a space, a colon and a space before its text; the delivery pieces
// below depart from that form.
inline constexpr std::string_view kAlreadyStarted =
    "ERR00001 : The application is already startup.";
inline constexpr std::string_view kHelpFileNotFound = "ERR00003 : Help file not found.";
inline constexpr std::string_view kSendVersionUpgradeError =
    "ERR00004 : Send version upgrade error.";
// In the 001 group only ERR00105 carries a printf-style %s.
inline constexpr std::string_view kCannotConnectDatabase =
    "ERR00101 : Connot make connection to MySQL database.";
inline constexpr std::string_view kMySqlLibraryNotFound = "ERR00103 : MySQL library not found.";
inline constexpr std::string_view kCannotCreateDatabase =
    "ERR00104 : Cannot create MySQL database.";
// The placeholder is filled with the name of the table whose statement failed.
inline constexpr std::string_view kCannotCreateTable = "ERR00105 : Cannot create MySQL table [%s].";
inline constexpr std::string_view kBackupSyslogFileInvalid =
    "ERR00201 : Backup SysLog file is invalid.";
inline constexpr std::string_view kSystemLogFileInvalid = "ERR00202 : System log file is invalid.";
inline constexpr std::string_view kSystemInitFileNotFound =
    "ERR00203 : System init file not found.";
inline constexpr std::string_view kSystemInitDirectoryNotFound =
    "ERR00204 : System init directory not found.";
inline constexpr std::string_view kSystemLogDirectoryNotFound =
    "ERR00205 : System log directory not found.";
inline constexpr std::string_view kNetworkDown = "ERR00303 : Network is down.";
inline constexpr std::string_view kNetworkInProgress = "ERR00304 : Network is in progress.";
inline constexpr std::string_view kNetworkConnectionFail = "ERR00305 : Network connection fail.";
inline constexpr std::string_view kAlarmingThreadError = "ERR00401 : Alarming thread error.";
inline constexpr std::string_view kCreatingThreadError = "ERR00402 : Creating thread error.";
inline constexpr std::string_view kReceivingThreadError = "ERR00403 : Receiving thread error.";
inline constexpr std::string_view kFreeingThreadError = "ERR00405 : Freeing thread error.";
// The 005 group ends each text with the kind of output that failed.
inline constexpr std::string_view kCannotCreateCharts = "ERR00501 : Cannot create charts.";
inline constexpr std::string_view kCannotExportCharts = "ERR00502 : Cannot export charts.";
inline constexpr std::string_view kCannotExportCsv = "ERR00504 : Cannot export csv file.";
inline constexpr std::string_view kCannotExportText = "ERR00505 : Cannot export txt file.";
inline constexpr std::string_view kCannotExportHtml = "ERR00506 : Cannot export html file.";
inline constexpr std::string_view kCannotExportExcel = "ERR00509 : Cannot export excel file.";

// Result details of the alarm deliveries, brackets included.
inline constexpr std::string_view kSmppConnectionFailed =
    "[ERR00801 : SMPP Connection Failed, please make sure SMPP URL and port are correct. : ";
// Like ERR00801, it opens a bracket and ends in " : " with no closing bracket, so the reason
// follows it.
inline constexpr std::string_view kSmppBindingFailed =
    "[ERR00802 : SMPP Binding Failed, please make sure username, password, TON/NPI/System "
    "Type/Version/OA are correct. : ";
inline constexpr std::string_view kSmppSendingFailed =
    "[ERR00803 : SMPP Sending Failed, please make sure Dest TON/NPI and Orig TON/NPI are "
    "correct. : ";
// These four have no " : " after the code and end in the closing bracket, so they finish a detail
// whose opening bracket comes before them.
inline constexpr std::string_view kHostRequired = "ERR10001 Host/IP required]";
inline constexpr std::string_view kPortRequired = "ERR10002 Port required]";
inline constexpr std::string_view kInvalidHost = "ERR10003 Invalid Host/IP]";
inline constexpr std::string_view kInvalidPort = "ERR10004 Invalid Port]";
// The connection-error pieces begin with a space and end with a colon, so they sit between
// "<host>:<port>" and the reason, as in "[<host>:<port> Webhook Alarm Connection Error:<reason>]".
inline constexpr std::string_view kHttpConnectionError = " HTTP Alarm Connection Error:";
inline constexpr std::string_view kSmtpConnectionError = " SMTP Alarm Connection Error:";
inline constexpr std::string_view kSnppConnectionError = " SNPP Alarm Connection Error:";
inline constexpr std::string_view kSmppConnectionError = " SMPP Alarm Connection Error:";
inline constexpr std::string_view kWebhookConnectionError = " Webhook Alarm Connection Error:";

// Places in the engine where an unexpected error is caught.
inline constexpr std::string_view kPlaceUdpPipeline1 = "ERR90001-1";
// The suffix after ERR90001 tells one catch place from another under the same code; the webhook
// one is -6.
inline constexpr std::string_view kPlaceUdpPipeline2 = "ERR90001-2";
inline constexpr std::string_view kPlaceUdpPipeline3 = "ERR90001-3";
inline constexpr std::string_view kPlaceUdpPipeline4 = "ERR90001-4";
inline constexpr std::string_view kPlaceUdpPipeline5 = "ERR90001-5";
inline constexpr std::string_view kPlaceUdpPipelineWebhook = "ERR90001-6";
inline constexpr std::string_view kPlaceContactFanOut = "ERR90002";
inline constexpr std::string_view kPlaceManagerDispatch = "ERR90003";
inline constexpr std::string_view kPlaceTcpReceiver = "ERR90036";
inline constexpr std::string_view kPlaceTcpReceiver1 = "ERR90036-1";
inline constexpr std::string_view kPlaceTcpReceiver2 = "ERR90036-2";
inline constexpr std::string_view kPlaceTcpReceiver3 = "ERR90036-3";
inline constexpr std::string_view kPlaceTcpReceiver4 = "ERR90036-4";
// The TCP receiver's places follow the same scheme, with -5 as its webhook one.
inline constexpr std::string_view kPlaceTcpReceiverWebhook = "ERR90036-5";

// Lines without a code.
inline constexpr std::string_view kApplicationStarts = "Application starts.";
inline constexpr std::string_view kFirstStartPatience =
    "Please be patient, it may take a few second for first start.";
inline constexpr std::string_view kApplicationStops = "Application stops.";
// Service-run counterparts of the start and stop lines above.
inline constexpr std::string_view kServiceApplicationStarts = "Window Service Application starts.";
inline constexpr std::string_view kServiceApplicationStops = "Window Service Application stops.";
inline constexpr std::string_view kReceptionStarts = "Trevalon starts.";
inline constexpr std::string_view kReceptionStops = "Trevalon stops.";
inline constexpr std::string_view kTcpClosedWhileReceiving =
    "TCP SysLog connection is closed, while receiving SysLog.";
inline constexpr std::string_view kProvideValidCredentials =
    "Please provide valid MySQL Username and Password.";
// Unlike the coded lines, it opens with "ERROR :" and has no number.
inline constexpr std::string_view kUnhandledErrorPrefix =
    "ERROR : Please send this error message to support@trevalon.invalid for trouble solving.";

}  // namespace trevalon::catalogue
