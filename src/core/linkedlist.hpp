#pragma once

// The walks every manager does on its singly linked lists (a `next` pointer per node). They
// never allocate or release themselves: the caller passes the release as a lambda written at
// its own site, so the allocation checker records the owner's file and line.

// Links `node` after the last node of the list (or makes it the head of an empty list).
template <typename Node> void append_to_tail(Node **head, Node *node) {
    if (*head == nullptr) {
        *head = node;
        return;
    }
    Node *last = *head;
    while (last->next != nullptr)
        last = last->next;
    last->next = node;
}

// One walk from the head: should_drop(node) may update the node before it answers; a dropped
// node is unlinked on the spot and handed to release, and the walk goes on with its successor.
template <typename Node, typename DropFn, typename ReleaseFn>
void drop_from_list(Node **head, DropFn should_drop, ReleaseFn release) {
    Node *previous = nullptr;
    Node *node = *head;
    while (node != nullptr) {
        Node *following = node->next;
        if (should_drop(node)) {
            if (previous == nullptr)
                *head = following;
            else
                previous->next = following;
            release(node);
        } else {
            previous = node;
        }
        node = following;
    }
}

// Hands every node to release, head first, and leaves the list empty.
template <typename Node, typename ReleaseFn> void release_all(Node **head, ReleaseFn release) {
    Node *node = *head;
    while (node != nullptr) {
        Node *following = node->next;
        release(node);
        node = following;
    }
    *head = nullptr;
}
