#include "host/core/ApiNumbering.h"

#include "host/ApiVersion.h"

// The host library itself always works in the newer numbering.
static_assert(ZYK_HOST_API_VERSION == 201400, "the host library is built for API 201400");

namespace zykhost::ApiNumbering {

namespace {

int g_version = kNewer;

// Host (201400) number and its 201300 number, for the types that differ.
constexpr int kOlderTypes[][2] = {
    {13, 12}, {296, 295}, {344, 343}, {423, 422}, {541, 540}, {543, 542}, {745, 744}, {746, 745}, {989, 988},
};

// 201400's file-read messages (7, 8) are not in 201300; from there on the
// older numbers are two lower.
constexpr int kFirstShiftedMessage = 7;
constexpr int kMessageShift = 2;

}  // namespace

int version()
{
    return g_version;
}
void setVersion(int version)
{
    g_version = version < kNewer ? kOlder : kNewer;
}

int versionOf(const MString& apiVersionText)
{
    const std::string& t = apiVersionText.str();
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
        return kNewer;
    return std::stol(t) < kNewer ? kOlder : kNewer;
}

int typeToApi(int hostType)
{
    if (g_version == kNewer)
        return hostType;
    for (const auto& pair : kOlderTypes)
        if (pair[0] == hostType)
            return pair[1];
    return hostType;
}

int typeFromApi(int apiType)
{
    if (g_version == kNewer)
        return apiType;
    for (const auto& pair : kOlderTypes)
        if (pair[1] == apiType)
            return pair[0];
    return apiType;
}

int messageFromApi(int apiMessage)
{
    if (g_version == kNewer || apiMessage < kFirstShiftedMessage)
        return apiMessage;
    return apiMessage + kMessageShift;
}

}  // namespace zykhost::ApiNumbering
