/*
 * Keeps copies of its elements in heap nodes that the list owns, linked both ways between head and
 * tail. Callers walk the nodes from first() or last() and may pass one to erase, whose answer lets
 * the walk go on after the removal. Copying is disabled, since two lists would free the same
 * nodes.
 */
#pragma once
// The sound library's doubly linked list.

#include <cassert>

namespace sonavert {

template <typename T>
class list
{
public:
    struct Node
    {
        Node* next = nullptr;
        Node* previous = nullptr;
        T element;

        explicit Node(const T& e) : element(e) {}
    };

    list() = default;
    list(const list&) = delete;
    list& operator=(const list&) = delete;

    ~list() { clear(); }

    void pushBack(const T& element)
    {
        Node* node = new Node(element);
        node->previous = tail;
        if (tail)
            tail->next = node;
        else
            head = node;
        tail = node;
        ++count;
    }

    // Unlinks and frees the node; answers the node that followed it.
    Node* erase(Node* node)
    {
        // The node must belong to this list: its links, the end pointers and the count are changed
        // without a membership check.
        assert(node);
        if (!node)
            return nullptr;
        Node* following = node->next;
        if (node->previous)
            node->previous->next = following;
        else
            head = following;
        if (following)
            following->previous = node->previous;
        else
            tail = node->previous;
        delete node;
        --count;
        return following;
    }

    void clear()
    {
        Node* node = head;
        while (node) {
            // Read before the delete, which ends the node's links.
            Node* following = node->next;
            delete node;
            node = following;
        }
        head = nullptr;
        tail = nullptr;
        count = 0;
    }

    Node* first() const { return head; }
    Node* last() const { return tail; }
    int size() const { return count; }
    bool empty() const { return count == 0; }

private:
    Node* head = nullptr;
    Node* tail = nullptr;
    int count = 0;
};

} // namespace sonavert
