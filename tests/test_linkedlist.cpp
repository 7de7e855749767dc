/*
 * Exercises the singly linked list helpers on a small Node type: a walk that drops chosen nodes,
 * an append at the tail and a release of the whole list. The helpers get the address of the head
 * pointer, so they can replace the head itself. List builds the input, the callbacks log the ids
 * they are handed, and the tests compare those logs with what is still reachable from the head.
 * Since a vector owns the nodes, "releasing" one frees nothing and its fields can be checked
 * afterwards.
 */
#include "core/linkedlist.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Node {
    int id;
    int visits;
    Node *next;
};

// Nodes 0..count-1 linked in order; the vector owns them, so a released node stays readable.
struct List {
    std::vector<Node> nodes;
    Node *head = nullptr;

    // Linking runs backwards so that each node can point at the one already in place: for count 3
    // the head moves from node 2 to node 1 to node 0. With count 0 neither loop runs and the head
    // stays null. The links point into the vector, so it must not grow afterwards, and a copied
    // List would still point into the original.
    explicit List(int count) : nodes(static_cast<size_t>(count)) {
        for (int i = 0; i < count; ++i)
            nodes[static_cast<size_t>(i)] = Node{i, 0, nullptr};
        for (int i = count - 1; i >= 0; --i) {
            nodes[static_cast<size_t>(i)].next = head;
            head = &nodes[static_cast<size_t>(i)];
        }
    }

    std::vector<int> ids() const {
        std::vector<int> out;
        for (const Node *n = head; n != nullptr; n = n->next)
            out.push_back(n->id);
        return out;
    }
};

struct DropCase {
    std::string name;
    int count;
    // Ids in list order, because the test compares them with the release log element by element.
    std::vector<int> dropped;
    std::vector<int> kept;
};

void PrintTo(const DropCase &c, std::ostream *os) {
    *os << c.name;
}

class DropFromList : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropFromList, UnlinksAndReleasesTheDroppedInOneWalk) {
    const DropCase &c = GetParam();
    List list(c.count);
    std::vector<int> asked;
    std::vector<int> released;
    drop_from_list(
        &list.head,
        [&](Node *n) {
            // The count lives in the node, so a second question about the same node shows up as 2
            // even if the list has changed by then.
            n->visits += 1;
            asked.push_back(n->id);
            for (int id : c.dropped)
                if (id == n->id)
                    return true;
            return false;
        },
        [&](Node *n) {
            // Released after it was unlinked: nothing left in the list points at it.
            for (const Node *m = list.head; m != nullptr; m = m->next)
                EXPECT_NE(m, n) << "node " << n->id << " released while still linked";
            released.push_back(n->id);
            // A released node's memory is gone: the walk must not read its link afterwards.
            n->next = nullptr;
        });

    std::vector<int> every;
    for (int i = 0; i < c.count; ++i)
        every.push_back(i);
    EXPECT_EQ(asked, every) << "each node asked once, head first";
    // Goes through the vector instead of the links, because dropped nodes can no longer be reached
    // from the head.
    for (const Node &n : list.nodes)
        EXPECT_EQ(n.visits, 1) << "node " << n.id;
    EXPECT_EQ(released, c.dropped);
    EXPECT_EQ(list.ids(), c.kept);
    if (!c.kept.empty()) {
        // An id is also the node's index in the vector, so the last kept id finds the last kept
        // node. In "Tail" that is node 2, whose link used to lead to the dropped node 3.
        const Node &last = list.nodes[static_cast<size_t>(c.kept.back())];
        EXPECT_EQ(last.next, nullptr) << "the last kept node ends the list";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, DropFromList,
    ::testing::Values(DropCase{"Empty", 0, {}, {}}, DropCase{"None", 4, {}, {0, 1, 2, 3}},
                      DropCase{"Head", 4, {0}, {1, 2, 3}}, DropCase{"Middle", 4, {2}, {0, 1, 3}},
                      DropCase{"Tail", 4, {3}, {0, 1, 2}}, DropCase{"All", 4, {0, 1, 2, 3}, {}},
                      DropCase{"AdjacentAtHead", 5, {0, 1}, {2, 3, 4}},
                      DropCase{"AdjacentInMiddle", 5, {1, 2}, {0, 3, 4}},
                      DropCase{"AdjacentAtTail", 5, {3, 4}, {0, 1, 2}},
                      DropCase{"Alternating", 5, {0, 2, 4}, {1, 3}},
                      DropCase{"OnlyNode", 1, {0}, {}}),
    [](const ::testing::TestParamInfo<DropCase> &info) { return info.param.name; });

TEST(DropFromList, UpdateInTheTestIsSeenByTheDecision) {
    // The managers move a node and then test its new place; the test sees its own update.
    List list(3);
    for (Node &n : list.nodes)
        n.visits = n.id; // 0, 1, 2
    std::vector<int> released;
    drop_from_list(
        &list.head,
        [](Node *n) {
            // The counts 0, 1, 2 become -1, 0, 1, so nodes 0 and 1 are dropped and node 2 stays. A
            // second call for node 2 would bring it to 0 and drop it too, so the final count of 1
            // also proves a single call.
            n->visits -= 1;
            return n->visits <= 0;
        },
        [&](Node *n) { released.push_back(n->id); });
    EXPECT_EQ(released, (std::vector<int>{0, 1}));
    EXPECT_EQ(list.ids(), (std::vector<int>{2}));
    EXPECT_EQ(list.nodes[2].visits, 1);
}

TEST(AppendToTail, AddsAfterTheLastNode) {
    struct Case {
        int count;
        std::vector<int> expected;
    };
    // The empty list is the case where the head pointer itself has to be written; in the others
    // only the last node's link changes.
    for (const Case &c : std::vector<Case>{{0, {99}}, {1, {0, 99}}, {3, {0, 1, 2, 99}}}) {
        List list(c.count);
        Node extra{99, 0, nullptr};
        append_to_tail(&list.head, &extra);
        EXPECT_EQ(list.ids(), c.expected) << "from a list of " << c.count;
        EXPECT_EQ(extra.next, nullptr);
    }
}

TEST(AppendToTail, KeepsTheArrivalOrder) {
    Node a{1, 0, nullptr}, b{2, 0, nullptr}, c{3, 0, nullptr};
    Node *head = nullptr;
    append_to_tail(&head, &a);
    append_to_tail(&head, &b);
    append_to_tail(&head, &c);
    // Fatal, unlike the checks below it: if the head is not the first arrival, the links say
    // nothing useful about order.
    ASSERT_EQ(head, &a);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.next, &c);
    EXPECT_EQ(c.next, nullptr);
}

TEST(ReleaseAll, ReleasesEveryNodeHeadFirstAndEmptiesTheList) {
    // The counts cover an empty list, where the callback must not run at all, a single node, and a
    // chain in which the walk has to carry on past a node whose link was just cleared.
    for (int count : {0, 1, 4}) {
        List list(count);
        std::vector<int> released;
        // The release may scribble over the node: the walk must have read `next` before.
        release_all(&list.head, [&](Node *n) {
            released.push_back(n->id);
            n->next = nullptr;
        });
        std::vector<int> every;
        for (int i = 0; i < count; ++i)
            every.push_back(i);
        EXPECT_EQ(released, every) << "from a list of " << count;
        EXPECT_EQ(list.head, nullptr);
    }
}

} // namespace
