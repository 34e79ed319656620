#include "app/res/string_table.h"

#include <QStringList>

namespace quillet::res {
namespace {

struct StringEntry {
    int id;
    const char16_t* text;
};

// Numbers without an entry in this range are not used by the program.
constexpr StringEntry kStrings[] = {
    {kIdsDriverLoadFailed,
     u"Windows CE failed to load the packet capture driver.\nError code = %1."},
    {kIdsNoAdapterName, u"Unable to get the adapter name"},
    {kIdsOutOfMemory,
     u"Not enough memory available for the application. Memory allocation failed."},
    {kIdsUnableToSetMode, u"Unable to set mode"},
    {kIdsFilterNotSet, u"Filter is not set"},
    {kIdsUnableToOpenFile, u"Unable to open file"},
    {kIdsNoCaptureThread, u"Unable to create the capture thread"},
    {kIdsUnableToWriteFile, u"Unable to open file"},
    {kIdsNoAdapterList, u"Unable to get the list of adapters."},
    {kIdsSelectLogFile, u"Please select the log file."},
    {kIdsSyntaxError, u"Syntax Error."},
    {kIdsEnterFilterCondition, u"Please enter filter condition"},
    {kIdsNoNetType, u"Unable to get NetType"},
    {kIdsNoNetInfo, u"Unable to get NetInfo"},
    {kIdsUnknownNetMask, u"Unknown NetMask"},
    {kIdsTipStartCapture, u"Start Capture"},
    {kIdsTipStopCapture, u"Stop Capture"},
    {kIdsTipPacketDetails, u"View Packet Details"},
    {kIdsTipStatistics, u"Show Statistics"},
    {kIdsTipTools, u"Tools"},
    {kIdsTipOptions, u"Options"},
    {kIdsDriverInUse, u"Packet capture driver is in use. Please soft reset device and try again."},
};

constexpr char16_t kDocumentTemplate[] =
    u"Quillet v2.21\n\nQuillet\n\n\nQuillet.Document\nQuillet Document";

} // namespace

QString LoadString(int id) {
    for (const StringEntry& entry : kStrings) {
        if (entry.id == id) {
            return QString::fromUtf16(entry.text);
        }
    }
    return {};
}

QString DocumentTemplateString() {
    return QString::fromUtf16(kDocumentTemplate);
}

QString DocumentTemplateField(int index) {
    const QStringList fields = DocumentTemplateString().split(QLatin1Char('\n'));
    if (index < 0 || index >= fields.size()) {
        return {};
    }
    return fields[index];
}

} // namespace quillet::res
