/*
 * Gives the abstract world's constructor and virtual destructor their out-of-line definitions.
 */
#include "engine/world/PublicWorld.h"

PublicWorld::PublicWorld() = default;

PublicWorld::~PublicWorld() = default;
