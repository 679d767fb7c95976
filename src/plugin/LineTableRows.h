#pragma once
// The row types of a plug-in line's registration tables (LineTraits.h): one
// node type, one command, one message callback, each with the texts of its
// failure reports.

#include "host/MDGMessage.h"
#include "host/MFnPlugin.h"
#include "host/MMessage.h"
#include "host/MPxNode.h"
#include "host/MTypeId.h"

namespace zykline {

struct NodeTypeRow {
    const char* name;
    const MTypeId* id;
    MPxNode::Type kind;
    const char* classification;  // null: none
    MCreatorFunction creator;
    MInitializeFunction initialize;
    const char* registerText;
    const char* deregisterText;
};

struct CommandRow {
    const char* name;
    MCreatorFunction creator;
    MCreateSyntaxFunction syntax;  // null for the context command
    bool context;
    const char* registerText;
    const char* deregisterText;
};

enum class CallbackKind { NodeRemoved, NodeAdded, Event, Scene };

struct CallbackRow {
    CallbackKind kind;
    const char* filter;  // node type name or event name
    int message;         // scene message number
    MDGMessage::MNodeFunction nodeHandler;
    MMessage::MBasicFunction basicHandler;
};

}  // namespace zykline
