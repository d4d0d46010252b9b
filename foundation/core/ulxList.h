/*
 * Keeps elements in separately allocated nodes linked both ways, so inserting or erasing one
 * leaves pointers to the other nodes valid. Two end pointers and a count are updated together by
 * each change: both ends are null when the list is empty, and both are set otherwise. Iterators
 * wrap a bare node pointer, with null as the end, and getNode hands that pointer back for
 * insertAfter and eraseNode.
 */
#pragma once
// Doubly linked list; each node is its own heap block.
//
// The list never destroys or releases what its elements point to: clearing
// or erasing frees only the nodes. Copies are deep, so two lists never share
// a node.

#include "foundation/core/ulxTypes.h"

namespace ulx {
namespace core {

template <typename T>
class list
{
public:
    struct Node
    {
        Node* next;
        Node* previous;
        T element;
    };

    // One template serves both the mutable and the const iterator; only the node and element types
    // differ.
    template <typename NodeT, typename ElementT>
    class basicIterator
    {
    public:
        basicIterator() = default;
        explicit basicIterator(NodeT* node) : current(node) {}

        ElementT& operator*() const { return current->element; }
        ElementT* operator->() const { return &current->element; }
        basicIterator& operator++()
        {
            current = current->next;
            return *this;
        }
        basicIterator& operator--()
        {
            // Needs a current node. The end iterator holds null and knows no list, so it cannot
            // step back to the last element.
            current = current->previous;
            return *this;
        }
        bool operator==(const basicIterator& other) const { return current == other.current; }
        bool operator!=(const basicIterator& other) const { return current != other.current; }

        NodeT* getNode() const { return current; }

    private:
        NodeT* current = nullptr;
    };

    using iterator = basicIterator<Node, T>;
    using const_iterator = basicIterator<const Node, const T>;

    list() = default;

    list(const list& other)
    {
        for (const Node* n = other.first; n; n = n->next)
            pushBack(n->element);
    }

    list& operator=(const list& other)
    {
        // Without this check, clear would free the very nodes the loop is about to copy.
        if (this == &other)
            return *this;
        clear();
        for (const Node* n = other.first; n; n = n->next)
            pushBack(n->element);
        return *this;
    }

    ~list() { clear(); }

    void pushBack(const T& element)
    {
        // The new node takes the old last as its previous link, so it must be built before last
        // moves on.
        Node* node = new Node{nullptr, last, element};
        if (last)
            last->next = node;
        else
            first = node;
        last = node;
        ++size;
    }

    void pushFront(const T& element)
    {
        Node* node = new Node{first, nullptr, element};
        if (first)
            first->previous = node;
        else
            last = node;
        first = node;
        ++size;
    }

    // The node must be non-null and belong to this list, since first, last and size are adjusted
    // here for this list alone.
    void insertAfter(Node* node, const T& element)
    {
        Node* added = new Node{node->next, node, element};
        if (node->next)
            node->next->previous = added;
        else
            last = added;
        node->next = added;
        ++size;
    }

    // Frees the node; the element itself is left alone.
    void eraseNode(Node* node)
    {
        // A missing neighbour means the node sits at that end, so the end pointer moves instead of
        // a link. Erasing the sole node takes both else branches and leaves both ends null.
        if (node->previous)
            node->previous->next = node->next;
        else
            first = node->next;
        if (node->next)
            node->next->previous = node->previous;
        else
            last = node->previous;
        delete node;
        --size;
    }

    void clear()
    {
        Node* node = first;
        while (node) {
            // Read before the delete, as the link lives inside the node being freed.
            Node* next = node->next;
            delete node;
            node = next;
        }
        first = nullptr;
        last = nullptr;
        size = 0;
    }

    Node* getFirst() { return first; }
    Node* getLast() { return last; }
    const Node* getFirst() const { return first; }
    const Node* getLast() const { return last; }
    u32 getSize() const { return size; }
    bool empty() const { return size == 0; }

    iterator begin() { return iterator(first); }
    iterator end() { return iterator(); }
    const_iterator begin() const { return const_iterator(first); }
    const_iterator end() const { return const_iterator(); }

private:
    Node* first = nullptr;
    Node* last = nullptr;
    u32 size = 0;
};

} // namespace core
} // namespace ulx
