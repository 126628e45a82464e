// The mirror's module state, shared by its files: the accounts it knows,
// each with its item map (read from its file at first use), and whether the
// mirror itself is changing the model (its own changes are never the
// user's). Private to src/syncmirror.
#pragma once

#include "sync/SyncData.h"
#include "syncmirror/SyncItemMap.h"

#include <string_view>

struct MirrorAccount {
    SyncAccount account;
    std::string tag;
    SyncItemMap items;
};

// The account's entry, made (and its map loaded) when missing.
MirrorAccount& GetMirrorAccount(const SyncAccount& account);
// The entry whose tag a mirrored node carries; null when none is known.
MirrorAccount* FindMirrorAccountByTag(std::string_view tag);

// Saves the account's item map.
void SaveMirrorItems(const MirrorAccount& entry);

// True while ApplySyncSnapshot changes the model.
bool IsMirrorApplying();
