#pragma once

#include "host/MMessage.h"

// Scene messages by number (the values the plug-in relies on are fixed).
class MSceneMessage : public MMessage {
public:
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

    static MCallbackId addCallback(Message message, MBasicFunction fn, void* clientData = nullptr,
                                   MStatus* status = nullptr);
};
