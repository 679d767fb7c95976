#pragma once

#include <cstdint>

class ContactPair;

// Operations over the contact set that the box-tree contact traversals fill
// in a pair (points in localPointA, normals, depths, feature records and
// count). Each filter marks entries and then compacts the four arrays,
// keeping the order of the survivors.

// Of two contacts with opposing normals (dot below -1e-5) the one with the
// smaller depth goes, the earlier one on a tie.
void filterOpposingContacts(ContactPair& set);
// Of two contacts closer than 1e-5 (squared distance) the one with the
// smaller depth goes (the later one on a tie); each contact is matched with
// its first duplicate only.
void filterDuplicateContacts(ContactPair& set);
// Contacts whose depth lies more than 1.1 standard deviations from the mean
// depth go. Nothing happens for an empty set.
void filterOutlierContacts(ContactPair& set);
// Keeps the 6 most extreme points (of a box fitted to them) at positions
// 0..5, with their normals, depths and features; count becomes their number.
void reduceContactSet(ContactPair& set);
