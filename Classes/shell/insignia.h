// insignia.h — a red badge with a count at the top-right corner of a node: the matches awaiting the
// player on "Jugar online" and on the lobby's list, the unread messages on the chat button.
#pragma once

namespace engine {
class Node;
}

namespace velmorix {

// Shows n on the node's badge (made the first time), or hides the badge when n is 0 or less. The
// badge sits on the node's top-right corner, or beside its right end (a title's text).
void ponInsignia(engine::Node* node, int n, bool alLado = false);
// The count the node's badge shows, 0 when it shows none.
int insigniaDe(const engine::Node* node);

}  // namespace velmorix
