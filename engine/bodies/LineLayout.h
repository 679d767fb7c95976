#pragma once
// Members that only one of the two deliverable lines has. The older line's
// libraries are built with ZYK_OLDER_LINE=1; a member written inside
// ZYK_NEWER_ONLY(...) exists only in the newer line's layout, one inside
// ZYK_OLDER_ONLY(...) only in the older line's, and ZYK_LINE_PICK(older,
// newer) is the one of two tokens that the line takes.

#if ZYK_OLDER_LINE
#define ZYK_NEWER_ONLY(...)
#define ZYK_OLDER_ONLY(...) __VA_ARGS__
#define ZYK_LINE_PICK(older, newer) older
#else
#define ZYK_NEWER_ONLY(...) __VA_ARGS__
#define ZYK_OLDER_ONLY(...)
#define ZYK_LINE_PICK(older, newer) newer
#endif
