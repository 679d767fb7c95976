#pragma once

#include "host/MString.h"

namespace zykhost {

// The numbers the host answers a plug-in in: those of the host API version
// the loaded plug-in was built for (its exported MApiVersion). The host
// itself works in the 201400 numbering; API 201300 numbers these types one
// lower: mesh data 12, mesh 295, polygon history 422, face component 540,
// vertex component 542, history kinds 744 and 745 (201400: 745 and 746),
// world-mesh history 988, matrix history 343 (201400: 344). Its scene
// messages from 7 up are two lower (201400's 7 and 8 do not exist there).
// Every other number is the same in both.
//
// Public API calls that take or give type numbers or scene messages
// translate through here (MObject::apiType and hasFn, the iterators'
// filters, MFnMesh blind-data component types, MSceneMessage::addCallback).
namespace ApiNumbering {

constexpr int kNewer = 201400;
constexpr int kOlder = 201300;

// The API version in effect: that of the loaded plug-ins (the host loads
// plug-ins of one numbering at a time), kNewer when none is loaded.
int version();
void setVersion(int version);
// The numbering an exported MApiVersion text asks for: kOlder for versions
// before 201400, kNewer otherwise.
int versionOf(const MString& apiVersionText);

// A host type number as the API in effect numbers it, and back.
int typeToApi(int hostType);
int typeFromApi(int apiType);
// A scene message number of the API in effect as the host numbers it.
int messageFromApi(int apiMessage);

}  // namespace ApiNumbering

}  // namespace zykhost
