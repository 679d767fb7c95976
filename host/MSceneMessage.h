#pragma once

#include "host/ApiVersion.h"
#include "host/MMessage.h"

// Scene messages by number (the values the plug-in relies on are fixed).
// API 201300 has no file-read messages (7 and 8 of 201400) and numbers the
// messages after them two lower (host/ApiVersion.h).
class MSceneMessage : public MMessage {
public:
#if ZYK_HOST_API_VERSION >= 201400
    enum Message {
        kSceneUpdate = 0,
        kBeforeNew = 1,
        kAfterNew = 2,
        kBeforeImport = 3,
        kAfterImport = 4,
        kBeforeOpen = 5,
        kAfterOpen = 6,
        kBeforeFileRead = 7,
        kAfterFileRead = 8,
        kBeforeExport = 9,
        kAfterExport = 10,
        kBeforeSave = 11,
        kAfterSave = 12,
        kBeforeReference = 13,
        kAfterReference = 14,
        kBeforeSoftwareRender = 23,
        kAfterSoftwareRender = 24,
        kMayaInitialized = 28,
        kMayaExiting = 29,
        kLast = 40,
    };
#else
    enum Message {
        kSceneUpdate = 0,
        kBeforeNew = 1,
        kAfterNew = 2,
        kBeforeImport = 3,
        kAfterImport = 4,
        kBeforeOpen = 5,
        kAfterOpen = 6,
        kBeforeExport = 7,
        kAfterExport = 8,
        kBeforeSave = 9,
        kAfterSave = 10,
        kBeforeReference = 11,
        kAfterReference = 12,
        kBeforeSoftwareRender = 21,
        kAfterSoftwareRender = 22,
        kMayaInitialized = 26,
        kMayaExiting = 27,
        kLast = 38,
    };
#endif

    // `message` in the numbering of the API the loaded plug-in was built for.
    static MCallbackId addCallback(Message message, MBasicFunction fn, void* clientData = nullptr,
                                   MStatus* status = nullptr);
};
