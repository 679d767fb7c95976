#pragma once

#include "host/MArgList.h"
#include "host/MArrays.h"
#include "host/MSelectionList.h"
#include "host/MStatus.h"
#include "host/MString.h"
#include "host/MSyntax.h"
#include "host/MTime.h"

#include <vector>

// The arguments of a command checked against its syntax.
//
// A word that starts with '-' followed by a letter is a flag (a negative
// number is not); each flag takes the number of words its syntax declares,
// each checked against its type. Every other word is an object. Parsing
// fails, with a message that says what is wrong, on an unknown flag, a
// missing or ill-typed flag argument, objects where the syntax takes none,
// an object name that matches no node (selection-list objects), and too
// few or too many objects. A flag may be given more than once; the getters
// read its first use.
class MArgDatabase {
public:
    MArgDatabase() = default;
    MArgDatabase(const MSyntax& syntax, const MArgList& args, MStatus* status = nullptr);

    bool isFlagSet(const char* flag, MStatus* status = nullptr) const;
    bool isFlagSet(const MString& flag, MStatus* status = nullptr) const { return isFlagSet(flag.asChar(), status); }
    unsigned int numberOfFlagUses(const char* flag) const;
    bool isQuery() const { return m_query; }
    bool isEdit() const { return m_edit; }

    MStatus getFlagArgument(const char* flag, unsigned int index, bool& value) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, int& value) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, unsigned int& value) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, double& value) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, MString& value) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, MTime& value) const;
    // A selection-item argument: the object it names.
    MStatus getFlagArgument(const char* flag, unsigned int index, MSelectionList& value) const;
    // The words of one use of a flag (use 0 is the first).
    MStatus getFlagArgumentList(const char* flag, unsigned int use, MStringArray& words) const;

    MStatus getObjects(MSelectionList& list) const;
    MStatus getObjects(MStringArray& names) const;

    // The parse result (also given through the constructor's status).
    const MStatus& status() const { return m_status; }

private:
    struct Use {
        const MSyntax::Flag* flag;
        std::vector<MString> words;
    };
    const Use* firstUse(const char* flag, unsigned int index, MStatus& st) const;
    MStatus fail(const MString& message);

    MSyntax m_syntax;
    std::vector<Use> m_uses;
    std::vector<MString> m_objects;
    MSelectionList m_objectList;
    bool m_query = false;
    bool m_edit = false;
    MStatus m_status;
};
