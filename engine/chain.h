// A doubly linked chain threaded through records that carry their own `prev` and `next`, newest first:
// for registries that must let go of all their records at once without walking what holds them.
#pragma once

namespace toka {

template <typename T>
void chain_push(T *&head, T *record) {
    record->prev = nullptr;
    record->next = head;
    if (head != nullptr) head->prev = record;
    head = record;
}

template <typename T>
void chain_unlink(T *&head, T *record) {
    if (record->prev != nullptr) {
        record->prev->next = record->next;
    } else {
        head = record->next;
    }
    if (record->next != nullptr) record->next->prev = record->prev;
}

}  // namespace toka
