/*
 * Finds and inserts keys in logarithmic time by keeping the tree balanced with node colours. An
 * insert first hangs a red node at its sorted place, then recolours and rotates upwards until no
 * red node has a red parent; the root is always left black. Rotations relink nodes without moving
 * their contents, so a pointer from find stays good until clearAll or destruction. Parent links
 * serve both the rebalancing and the freeing walk.
 */
#pragma once
// Ordered map stored as a red-black tree; each node is its own heap block.
//
// Keys are unique and ordered by their less-than. Clearing frees the nodes
// only: keys and values that are pointers are neither deleted nor released.

#include "foundation/core/ulxTypes.h"

namespace ulx {
namespace core {

template <typename K, typename V>
class map
{
public:
    struct Node
    {
        Node* left;
        Node* right;
        Node* parent;
        // Must not change in a way that alters its order while the node is in the tree, because
        // find steers by it.
        K key;
        V value;
        bool red;

    };

    map() = default;
    map(const map&) = delete;
    map& operator=(const map&) = delete;

    ~map() { clearAll(); }

    // False, with the map unchanged, when the key is already present.
    bool insert(const K& key, const V& value)
    {
        // Starts red so that the number of black nodes on each path stays the same; only a red
        // parent can then need repair. The node is built before the search, so a duplicate key
        // costs an allocation that is undone at once.
        Node* x = new Node{nullptr, nullptr, nullptr, key, value, true};
        if (!insertUnbalanced(x)) {
            delete x;
            return false;
        }

        // A red parent is never the root, which is black, so the grandparent exists.
        while (x->parent && x->parent->red) {
            Node* grandparent = x->parent->parent;
            if (x->parent == grandparent->left) {
                Node* uncle = grandparent->right;
                // Red uncle: recolouring suffices here, but the grandparent turns red and may
                // clash with its own parent, so the loop continues from there.
                if (uncle && uncle->red) {
                    x->parent->red = false;
                    uncle->red = false;
                    grandparent->red = true;
                    x = grandparent;
                } else {
                    // An inner child is first rotated outwards. Inserting 3, 1, 2 turns 1 left
                    // below 2, then the rotation about 3 makes 2 the root with 1 and 3 as red
                    // children.
                    if (x == x->parent->right) {
                        x = x->parent;
                        rotateLeft(x);
                    }
                    x->parent->red = false;
                    x->parent->parent->red = true;
                    rotateRight(x->parent->parent);
                }
            } else {
                Node* uncle = grandparent->left;
                if (uncle && uncle->red) {
                    x->parent->red = false;
                    uncle->red = false;
                    grandparent->red = true;
                    x = grandparent;
                } else {
                    if (x == x->parent->left) {
                        x = x->parent;
                        rotateRight(x);
                    }
                    x->parent->red = false;
                    x->parent->parent->red = true;
                    rotateLeft(x->parent->parent);
                }
            }
        }
        // The recolouring can reach the root: adding 4 to a black 2 with red children 1 and 3
        // turns 2 red, and this restores it.
        root->red = false;
        return true;
    }

    Node* find(const K& key) const
    {
        Node* node = root;
        while (node) {
            // Equality means neither key is less than the other, so K needs only operator<.
            if (key < node->key)
                node = node->left;
            else if (node->key < key)
                node = node->right;
            else
                return node;
        }
        return nullptr;
    }

    // Frees every node in post-order.
    void clearAll()
    {
        Node* node = firstLeafBelow(root);
        while (node) {
            Node* next = node->parent;
            // After a left child, the right sibling's subtree must go before the parent. The
            // parent is still allocated here, and its link to the node is compared before the node
            // is freed.
            if (next && node == next->left && next->right)
                next = firstLeafBelow(next->right);
            delete node;
            node = next;
        }
        root = nullptr;
        size = 0;
    }

    u32 getSize() const { return size; }
    bool empty() const { return size == 0; }
    Node* getRoot() const { return root; }

private:
    static Node* firstLeafBelow(Node* node)
    {
        while (node && (node->left || node->right))
            node = node->left ? node->left : node->right;
        return node;
    }

    bool insertUnbalanced(Node* node)
    {
        if (!root) {
            root = node;
            root->red = false;
            size = 1;
            return true;
        }
        Node* walk = root;
        for (;;) {
            if (node->key < walk->key) {
                if (!walk->left) {
                    walk->left = node;
                    break;
                }
                walk = walk->left;
            } else if (walk->key < node->key) {
                if (!walk->right) {
                    walk->right = node;
                    break;
                }
                walk = walk->right;
            } else {
                // Nothing has been linked or counted yet, so insert can simply delete the node.
                return false;
            }
        }
        node->parent = walk;
        ++size;
        return true;
    }

    // Puts `child` where `old` hung below its parent, or at the root.
    void replaceInParent(Node* old, Node* child)
    {
        // Relies on the old node's parent link being intact, so both rotations call this before
        // they overwrite it.
        child->parent = old->parent;
        if (!old->parent) {
            root = child;
            root->red = false;
        } else if (old->parent->left == old) {
            old->parent->left = child;
        } else {
            old->parent->right = child;
        }
    }

    void rotateLeft(Node* p)
    {
        // The right child must exist. Its left subtree holds keys between the two nodes, so it
        // moves across to p's right side and the sorted order survives.
        Node* q = p->right;
        p->right = q->left;
        if (p->right)
            p->right->parent = p;
        replaceInParent(p, q);
        q->left = p;
        p->parent = q;
    }

    void rotateRight(Node* p)
    {
        Node* q = p->left;
        p->left = q->right;
        if (p->left)
            p->left->parent = p;
        replaceInParent(p, q);
        q->right = p;
        p->parent = q;
    }

    Node* root = nullptr;
    u32 size = 0;
};

} // namespace core
} // namespace ulx
