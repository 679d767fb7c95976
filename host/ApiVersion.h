#pragma once

// The host API version a translation unit is built against. The host itself
// and the newer plug-in line use 201400. The older line (built with
// ZYK_OLDER_LINE) uses 201300, which numbers some node, data and component
// types and the scene messages from 7 up differently (see MFn.h and
// MSceneMessage.h); the symbolic names are the same. A build may set
// ZYK_HOST_API_VERSION itself. A plug-in exports the same version as its
// MApiVersion text, and the host answers it in that numbering.
#ifndef ZYK_HOST_API_VERSION
#ifdef ZYK_OLDER_LINE
#define ZYK_HOST_API_VERSION 201300
#else
#define ZYK_HOST_API_VERSION 201400
#endif
#endif

// The version as the MApiVersion text a plug-in exports ("201400" or
// "201300"), so that the numbers a plug-in is built with and the numbering
// the host answers it in always agree:
//   extern "C" const char MApiVersion[] = ZYK_HOST_API_VERSION_TEXT;
#define ZYK_HOST_API_TEXT_OF(v) #v
#define ZYK_HOST_API_TEXT(v) ZYK_HOST_API_TEXT_OF(v)
#define ZYK_HOST_API_VERSION_TEXT ZYK_HOST_API_TEXT(ZYK_HOST_API_VERSION)
