// Between the item store's two halves: the writing side (ItemStore.cpp: the
// thread, the schema, the writes) tells the reading side
// (ItemStoreReading.cpp: searches, texts read back, their listener) where
// the store is, when its file changes, and which long texts it now holds.
// Not for use outside the model.
#pragma once

#include "model/ItemStore.h"

#include <filesystem>
#include <vector>

// The store at `file` is open (an empty path: closed); the reading side's
// connection is opened at its first read.
void SetItemStoreForReading(const std::filesystem::path& file);
// The store's file was set aside or replaced: the next read opens it anew.
void ForgetItemStoreReader();
// From the store's thread: tells the listener (SetStoredTextsListener), on
// the main thread, that these long texts are now stored.
void AnnounceStoredTexts(std::vector<StoredItemKey> keys);
