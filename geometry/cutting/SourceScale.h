#pragma once
// The Clipper's working scale of a cut source, kept between cuts of fresh
// copies of one source. The scale is a function of the loaded world
// vertices alone (their count and values, in order), and every copy of a
// source holds the source's world vertices unchanged and in order: the value
// found on the first copy's load is the one every later load of a copy of
// the same, unchanged source would find. A known scale also says that the
// load which found it checked every corner of the source against its
// vertices, so later loads of the same source skip that check. A source
// that changes needs a fresh record, and a record must never serve another
// source: its loads would read that source's corners unchecked.
struct SourceScale {
    bool known = false;
    double value = 1.0;
};
