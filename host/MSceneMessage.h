#pragma once

#include "host/ApiVersion.h"
#include "host/MMessage.h"

// Scene messages by number (the values the plug-in relies on are fixed).
// API 201300 has no file-read messages (7 and 8 of 201400) and numbers the
// messages after them two lower (host/ApiVersion.h).
class MSceneMessage : public MMessage {
public:
    // API 201300 has no file-read messages; the later ones are two lower.
    static constexpr int kOlderShift = ZYK_HOST_API_VERSION >= 201400 ? 0 : 2;
    enum Message {
        kSceneUpdate = 0,
        kBeforeNew = 1,
        kAfterNew = 2,
        kBeforeImport = 3,
        kAfterImport = 4,
        kBeforeOpen = 5,
        kAfterOpen = 6,
#if ZYK_HOST_API_VERSION >= 201400
        kBeforeFileRead = 7,
        kAfterFileRead = 8,
#endif
        kBeforeExport = 9 - kOlderShift,
        kAfterExport = 10 - kOlderShift,
        kBeforeSave = 11 - kOlderShift,
        kAfterSave = 12 - kOlderShift,
        kBeforeReference = 13 - kOlderShift,
        kAfterReference = 14 - kOlderShift,
        kBeforeSoftwareRender = 23 - kOlderShift,
        kAfterSoftwareRender = 24 - kOlderShift,
        kMayaInitialized = 28 - kOlderShift,
        kMayaExiting = 29 - kOlderShift,
        kLast = 40 - kOlderShift,
    };

    // `message` in the numbering of the API the loaded plug-in was built for.
    static MCallbackId addCallback(Message message, MBasicFunction fn, void* clientData = nullptr,
                                   MStatus* status = nullptr);
};
