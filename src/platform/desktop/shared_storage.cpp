#include "platform/shared_storage.hpp"

// Every copy of the game on a desktop works on the same files: the lock of the top list's file
// is all they share.

bool begin_storage_change(StoredFiles) {
    return true;
}

bool end_storage_change(StoredFiles) {
    return true;
}
