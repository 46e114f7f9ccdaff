/*
 * Turns a JSON scene description into a tree of nodes, with owner members bound, handlers attached
 * and timelines loaded into an animation manager. A read goes through one Builder: text is parsed,
 * nodes are built depth first from "root", and names noted on the way are resolved once the tree
 * is complete. An entry with "file" runs the same steps on another file, and its finished root
 * becomes a node of the including one. Structural errors give up the whole read with a null root,
 * while bad properties, tracks or handlers are logged and skipped.
 */
#include "engine/scene_reader.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "qjson/json.h"

namespace engine {

namespace {

// Longest piece of a bad value quoted in a warning.
constexpr size_t kMaxQuotedValue = 60;
// The format version this reader writes and reads.
constexpr int kSceneFormatVersion = 1;

// Keys of a node entry that the reader handles itself; every other key is a property.
bool isStructuralKey(const std::string& key) {
    // Keep this list in step with the keys buildNode reads: a key missing here is also handed to
    // the loader as a property.
    return key == "class" || key == "file" || key == "children" || key == "member" || key == "handler";
}

// The value is turned into JSON in full and then cut, so a long one gives 60 bytes plus "...", 63
// in all.
std::string quote(const rapidjson::Value& v) {
    std::string s = qjson::toJson(v);
    if (s.size() > kMaxQuotedValue) s = s.substr(0, kMaxQuotedValue) + "...";
    return s;
}

// The size test comes first because the subtraction is unsigned and would wrap for a string
// shorter than the suffix.
bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The three roles an owner can play, each null when nobody plays it. One object may fill several,
// or they may come from different objects. Nothing here keeps an owner alive.
struct Owners {
    SceneMemberBinder* members = nullptr;
    SceneHandlerBinder* handlers = nullptr;
    SceneLoadListener* listener = nullptr;
};

// What reading one file gives back to whoever includes it.
struct FileResult {
    // Null means the read failed; readText sets it as its last step.
    Node* root = nullptr;
    // Loader of the root's class, which an including file needs to apply its own properties and
    // add children to this root.
    NodeLoader* loader = nullptr;
    std::string className;
};

// The state of one file while it is built.
struct FileState {
    std::string label;
    // Owners given by the including file or the caller; they stand in until setRoot has run.
    Owners inherited;
    Owners owners;  // known once the root exists
    Node* root = nullptr;
    // Once set it stays set. The builder handed to loaders can return no more than a null node, so
    // this flag is what carries the failure back to buildNode.
    bool failed = false;       // a node built for a property could not be
    // The order decides which node a bare name finds in resolveNode. A node built on behalf of a
    // property is pushed before the node whose property it is.
    std::vector<Node*> nodes;  // this file's own nodes, sub-file roots included, in document order
    // Noted while building and bound after the whole file is built; the class name serves the
    // error message.
    struct Member {
        std::string name;
        Node* node;
        std::string className;
    };
    std::vector<Member> members;
    // The loader is kept along with the node because attaching is done through the loader of the
    // node's class.
    struct Handler {
        std::string name;
        Node* node;
        NodeLoader* loader;
        std::string className;
    };
    std::vector<Handler> handlers;
};

// The root itself takes whatever it implements; the rest comes from outside. The loading-finished
// call is never inherited, so each owner hears of its own file once.
void setRoot(FileState& fs, Node* root) {
    fs.root = root;
    // Starting from the inherited set lets a root replace just the roles it implements. A root
    // that binds members but resolves no handlers gets members = itself and handlers = the outside
    // owner.
    fs.owners = fs.inherited;
    fs.owners.listener = nullptr;
    if (auto* m = dynamic_cast<SceneMemberBinder*>(root)) fs.owners.members = m;
    if (auto* h = dynamic_cast<SceneHandlerBinder*>(root)) fs.owners.handlers = h;
    if (auto* l = dynamic_cast<SceneLoadListener*>(root)) fs.owners.listener = l;
}

// Lives for one read and is shared by all files nested in it, so the open-file stack and the node
// count cover the whole include tree and not each file separately.
class Builder {
public:
    // A null owner is fine: dynamic_cast of null yields null, which leaves the roles empty.
    Builder(NodeLoaderLibrary* library, Ref* owner) : library_(library) {
        topOwners_.members = dynamic_cast<SceneMemberBinder*>(owner);
        topOwners_.handlers = dynamic_cast<SceneHandlerBinder*>(owner);
        topOwners_.listener = dynamic_cast<SceneLoadListener*>(owner);
    }

    FileResult readFile(const std::string& name, const Owners& inherited, bool top);
    FileResult readText(std::string_view text, const std::string& label, const Owners& inherited, bool top);

private:
    // The two out parameters report the class and loader of the node. A node is attached when both
    // parent and parentLoader are given; detached keeps it from being taken for the file's root.
    Node* buildNode(const rapidjson::Value& v, Node* parent, Size parentSize, FileState& fs, int depth,
                    std::string* classOut = nullptr, NodeLoader** loaderOut = nullptr, bool detached = false,
                    NodeLoader* parentLoader = nullptr);
    SceneNodeInfo::NodeBuilder detachedBuilder(FileState& fs, Size parentSize, int depth);
    void applyProperties(const rapidjson::Value& v, Node* node, NodeLoader* loader,
                         const SceneNodeInfo& info);
    // False means the file must be given up; other binding problems are logged and leave the
    // result true.
    bool bindMembers(const FileState& fs, const Owners& owners);
    void bindHandlers(const FileState& fs, const Owners& owners);
    void readTimelines(const rapidjson::Value& doc, const FileState& fs, const Owners& owners,
                       AnimationManager* manager);
    bool readTrack(const rapidjson::Value& v, const FileState& fs, const std::string& timeline, double length,
                   Track& track);
    Node* resolveNode(const std::string& path, const FileState& fs) const;

    NodeLoaderLibrary* library_;
    Owners topOwners_;
    // Full paths of the files being read at this moment, outermost first.
    std::vector<std::string> openFiles_;
    // Goes up for each entry, across sub-files too, and is not reset. An entry that includes a
    // one-node file costs two: the entry itself and the sub-file's root.
    size_t nodeCount_ = 0;
};

FileResult Builder::readFile(const std::string& name, const Owners& inherited, bool top) {
    const std::string path = SceneReader::scenePathForName(name);
    if (path.empty()) {
        ENGINE_LOGE("SceneReader: no scene file named; give the file's name");
        return {};
    }
    FileUtils* files = FileUtils::getInstance();
    const std::string full = files->fullPathForFilename(path);
    if (full.empty()) {
        ENGINE_LOGE("SceneReader: scene file %s not found in the resource search paths", path.c_str());
        return {};
    }
    // Comparing full paths catches a file reached under two different names. Files leave the stack
    // when done, so including the same file twice side by side is allowed; just a loop is refused.
    if (std::find(openFiles_.begin(), openFiles_.end(), full) != openFiles_.end()) {
        ENGINE_LOGE("SceneReader: scene file %s includes itself; a sub-file cannot contain its own file",
                    path.c_str());
        return {};
    }
    // The stack holds the files around this one: 0 for the top file, 1 for its sub-file. A size
    // equal to kMaxSubFileDepth still passes, so that many levels may lie below the top file.
    if (static_cast<int>(openFiles_.size()) > kMaxSubFileDepth) {
        ENGINE_LOGE("SceneReader: scene file %s is nested more than %d sub-files deep", path.c_str(),
                    kMaxSubFileDepth);
        return {};
    }
    std::error_code ec;
    // Asked before reading so that an oversized file is not loaded into memory. The error_code
    // form does not throw; if the size can't be found out, the check in readText still applies.
    const auto bytes = std::filesystem::file_size(full, ec);
    if (!ec && bytes > kMaxSceneFileBytes) {
        ENGINE_LOGE("SceneReader: scene file %s is too large (%llu bytes, at most %zu)", path.c_str(),
                    static_cast<unsigned long long>(bytes), kMaxSceneFileBytes);
        return {};
    }
    const auto text = files->getStringFromFile(full);
    if (!text) {
        ENGINE_LOGE("SceneReader: scene file %s could not be read", full.c_str());
        return {};
    }
    // readText reports failure by its return value, so the pop below is reached on failure as well
    // and the stack stays balanced.
    openFiles_.push_back(full);
    FileResult r = readText(*text, path, inherited, top);
    openFiles_.pop_back();
    return r;
}

// Shared by files and plain strings. The order matters: build the tree, bind members, attach
// handlers, read timelines, tell the listener, start playing. Each step relies on what the earlier
// ones set up.
FileResult Builder::readText(std::string_view text, const std::string& label, const Owners& inherited,
                             bool top) {
    // Text passed in directly has not been through readFile's size check, so the limit is tested
    // here too.
    if (text.size() > kMaxSceneFileBytes) {
        ENGINE_LOGE("SceneReader: scene file %s is too large (%zu bytes, at most %zu)", label.c_str(),
                    text.size(), kMaxSceneFileBytes);
        return {};
    }
    // Owns the values that SceneValue and SceneNodeInfo point into. Those pointers end with this
    // function, so anything that must last longer has to be copied out.
    rapidjson::Document doc;
    std::string error;
    if (!qjson::parse(text, &doc, &error)) {
        ENGINE_LOGE("SceneReader: scene file %s is not valid JSON: %s", label.c_str(), error.c_str());
        return {};
    }
    if (!doc.IsObject() || !doc.HasMember("root") || !doc["root"].IsObject()) {
        ENGINE_LOGE("SceneReader: scene file %s must be an object with a \"root\" node object",
                    label.c_str());
        return {};
    }
    // A file without "format" is accepted; if the key is there, it must be the integer 1.
    if (doc.HasMember("format") &&
        !(doc["format"].IsInt() && doc["format"].GetInt() == kSceneFormatVersion)) {
        ENGINE_LOGE("SceneReader: scene file %s has format %s; this reader reads format %d", label.c_str(),
                    quote(doc["format"]).c_str(), kSceneFormatVersion);
        return {};
    }
    for (rapidjson::SizeType i = 0; i < doc.MemberCount(); ++i) {
        const auto& member = doc.MemberBegin()[i];
        const std::string key(member.name.GetString(), member.name.GetStringLength());
        if (key != "root" && key != "format" && key != "timelines" && key != "autoPlay") {
            ENGINE_LOGW("SceneReader: scene file %s: unknown top-level key \"%s\"; ignored", label.c_str(),
                        key.c_str());
        }
    }

    FileState fs;
    fs.label = label;
    fs.inherited = inherited;
    FileResult result;
    // The root has no parent, so the window size stands in for the parent size. This holds for a
    // sub-file's root as well; properties in the including entry are applied later with the
    // including file's parent size.
    Node* root = buildNode(doc["root"], nullptr, Director::getInstance()->getWinSize(), fs, 0,
                           &result.className, &result.loader);
    if (!root) return {};
    Owners owners = fs.owners;
    // setRoot dropped the inherited listener. The caller's listener is put back for the top file
    // alone, and only when the root is not a listener itself.
    if (!owners.listener && top) owners.listener = topOwners_.listener;

    // A member of the wrong kind means file and owner don't belong together, so the read ends
    // before any handler is attached.
    if (!bindMembers(fs, owners)) return {};
    bindHandlers(fs, owners);

    // Made for each file, with or without timelines, so a sub-file's root has a manager of its
    // own.
    AnimationManager* manager = AnimationManager::create(root);
    if (root->getUserObject()) {
        ENGINE_LOGW("SceneReader: %s: the root's user object is replaced by its animation manager",
                    label.c_str());
    }
    root->setUserObject(manager);
    readTimelines(doc, fs, owners, manager);

    // A sub-file reaches this point before its including file does, so listeners are called from
    // the inside out. The tree is bound and the timelines are loaded by now, but this file's
    // automatic playback has not begun.
    if (owners.listener) owners.listener->onSceneLoaded(root, result.loader);
    // Read after the listener has run, so a change it makes to the manager's auto-play name still
    // counts.
    if (!manager->getAutoPlaySequenceName().empty()) {
        manager->runAnimationsForSequenceNamed(manager->getAutoPlaySequenceName());
    }
    result.root = root;
    return result;
}

// Gives a loader the means to build a node found inside a property. The node gets no parent here,
// leaving its placement to the loader, but it joins fs.nodes, so tracks, members and handlers can
// refer to it. The function holds fs by reference and must not be kept after the file is read.
SceneNodeInfo::NodeBuilder Builder::detachedBuilder(FileState& fs, Size parentSize, int depth) {
    return [this, &fs, parentSize, depth](const SceneValue& entry) -> Node* {
        Node* n = entry.isObject()
                      ? buildNode(*entry.raw(), nullptr, parentSize, fs, depth + 1, nullptr, nullptr, true)
                      : nullptr;
        if (!n) {
            if (!entry.isObject())
                ENGINE_LOGE("SceneReader: %s: a node entry must be an object", fs.label.c_str());
            fs.failed = true;
        }
        return n;
    };
}

// Creates the node, applies its properties, records it, attaches it to its parent and then
// recurses into its children. A null return from any child travels up and fails the file, and with
// it the files that include it.
Node* Builder::buildNode(const rapidjson::Value& v, Node* parent, Size parentSize, FileState& fs, int depth,
                         std::string* classOut, NodeLoader** loaderOut, bool detached,
                         NodeLoader* parentLoader) {
    if (!v.IsObject()) {
        ENGINE_LOGE("SceneReader: %s: a node must be an object, found %s", fs.label.c_str(),
                    quote(v).c_str());
        return nullptr;
    }
    // Counted before anything is created, so exactly kMaxSceneNodes entries pass and the next one
    // fails.
    if (++nodeCount_ > kMaxSceneNodes) {
        ENGINE_LOGE("SceneReader: %s: more than %zu nodes", fs.label.c_str(), kMaxSceneNodes);
        return nullptr;
    }
    const bool hasClass = v.HasMember("class"), hasFile = v.HasMember("file");
    // The flags are equal when both keys are present or both are absent, and either case leaves
    // the source of the node undecided.
    if (hasClass == hasFile) {
        ENGINE_LOGE("SceneReader: %s: a node needs either a \"class\" or a \"file\", not %s",
                    fs.label.c_str(), hasClass ? "both" : "neither");
        return nullptr;
    }
    Node* node = nullptr;
    NodeLoader* loader = nullptr;
    std::string className;
    if (hasClass) {
        const rapidjson::Value& c = v["class"];
        if (!c.IsString()) {
            ENGINE_LOGE("SceneReader: %s: \"class\" must be a text, found %s", fs.label.c_str(),
                        quote(c).c_str());
            return nullptr;
        }
        className.assign(c.GetString(), c.GetStringLength());
        loader = library_->getNodeLoader(className);
        if (!loader) {
            ENGINE_LOGE("SceneReader: %s: unknown class \"%s\"; register a loader for it in the library",
                        fs.label.c_str(), className.c_str());
            return nullptr;
        }
        // The loader gets the whole entry here, ahead of the property pass, and may already build
        // nested nodes. For the root this happens before setRoot, when fs.root is still null.
        node = loader->createNode(
            SceneNodeInfo(&v, fs.label, className, parentSize, detachedBuilder(fs, parentSize, depth)));
        if (!node) {
            ENGINE_LOGE("SceneReader: %s: the loader of class \"%s\" could not create the node",
                        fs.label.c_str(), className.c_str());
            return nullptr;
        }
    } else {
        const rapidjson::Value& f = v["file"];
        if (!f.IsString() || f.GetStringLength() == 0) {
            ENGINE_LOGE("SceneReader: %s: \"file\" must name a scene file, found %s", fs.label.c_str(),
                        quote(f).c_str());
            return nullptr;
        }
        // A sub-file's members and handlers fall back on the owner of the file that includes it.
        Owners inherited = fs.root ? fs.owners : fs.inherited;
        inherited.listener = nullptr;
        FileResult sub = readFile(std::string(f.GetString(), f.GetStringLength()), inherited, false);
        if (!sub.root) {
            ENGINE_LOGE("SceneReader: %s: its sub-file \"%s\" could not be read", fs.label.c_str(),
                        f.GetString());
            return nullptr;
        }
        // The sub-file is fully read at this point. Taking over its loader lets properties written
        // beside "file" be applied on top: a "position" in this entry replaces the one set inside
        // the sub-file.
        node = sub.root;
        loader = sub.loader;
        className = sub.className;
    }
    // Must come before the properties and children, since sub-files met there take their owners
    // from fs. The detached test stops a node built while the root is being created from claiming
    // the root's place.
    if (!fs.root && !detached) setRoot(fs, node);
    const SceneNodeInfo info(&v, fs.label, className, parentSize, detachedBuilder(fs, parentSize, depth));
    applyProperties(v, node, loader, info);
    // Covers nested nodes that failed during createNode as well as during the property pass, even
    // if the loader itself reported success.
    if (fs.failed) return nullptr;
    fs.nodes.push_back(node);

    if (v.HasMember("member")) {
        if (v["member"].IsString()) {
            fs.members.push_back({v["member"].GetString(), node, className});
        } else {
            ENGINE_LOGW("SceneReader: %s: \"member\" must be a text; the node is not bound",
                        info.where().c_str());
        }
    }
    if (v.HasMember("handler")) {
        if (v["handler"].IsString()) {
            fs.handlers.push_back({v["handler"].GetString(), node, loader, className});
        } else {
            ENGINE_LOGW("SceneReader: %s: \"handler\" must be a text; no handler is set",
                        info.where().c_str());
        }
    }
    // The node joins its parent with its properties set but its children not yet built. The
    // parent's loader does the adding, so a class can decide how it takes children. The root and
    // detached nodes skip this.
    if (parent && parentLoader) parentLoader->addChild(parent, node);
    if (classOut) *classOut = className;
    if (loaderOut) *loaderOut = loader;

    if (v.HasMember("children")) {
        const rapidjson::Value& children = v["children"];
        if (!children.IsArray()) {
            ENGINE_LOGW("SceneReader: %s: \"children\" must be an array; ignored", info.where().c_str());
            // A malformed "children" costs just the children; the node itself is kept.
            return node;
        }
        for (const auto& child : children.GetArray()) {
            // The content size is read after this node's properties were applied, and again for
            // each child, so a size set in the file is the one children are measured against.
            if (!buildNode(child, node, node->getContentSize(), fs, depth + 1, nullptr, nullptr, false,
                           loader)) {
                return nullptr;
            }
        }
    }
    return node;
}

// Properties are applied in the order they stand in the file, so a later one acts on what earlier
// ones left. Unknown and invalid ones are logged and the rest still run.
void Builder::applyProperties(const rapidjson::Value& v, Node* node, NodeLoader* loader,
                              const SceneNodeInfo& info) {
    // By index: comparing rapidjson's member iterators is ambiguous in C++20 under clang.
    for (rapidjson::SizeType i = 0; i < v.MemberCount(); ++i) {
        const auto& member = v.MemberBegin()[i];
        const std::string key(member.name.GetString(), member.name.GetStringLength());
        if (isStructuralKey(key)) continue;
        switch (loader->applyProperty(node, key, SceneValue(&member.value), info)) {
            case PropertyResult::Applied:
                break;
            case PropertyResult::Unknown:
                ENGINE_LOGW("SceneReader: %s: unknown property \"%s\"; ignored", info.where().c_str(),
                            key.c_str());
                break;
            case PropertyResult::Invalid:
                ENGINE_LOGW("SceneReader: %s: property \"%s\" cannot take %s; ignored", info.where().c_str(),
                            key.c_str(), quote(member.value).c_str());
                break;
        }
    }
}

// Runs when the tree is complete. On a wrong kind it stops at once, and members bound before that
// stay bound in the owner.
bool Builder::bindMembers(const FileState& fs, const Owners& owners) {
    for (const auto& m : fs.members) {
        if (!owners.members) {
            ENGINE_LOGW("SceneReader: %s: member \"%s\" has no owner to bind it; ignored", fs.label.c_str(),
                        m.name.c_str());
            continue;
        }
        switch (owners.members->bindSceneMember(fs.root, m.name, m.node)) {
            case BindResult::Bound:
                break;
            case BindResult::Unknown:
                ENGINE_LOGW("SceneReader: %s: member \"%s\" not found in its owner; ignored",
                            fs.label.c_str(), m.name.c_str());
                break;
            case BindResult::WrongKind:
                ENGINE_LOGE(
                    "SceneReader: %s: member \"%s\" cannot take a node of class %s; the file does not "
                    "match its owner",
                    fs.label.c_str(), m.name.c_str(), m.className.c_str());
                return false;
        }
    }
    return true;
}

void Builder::bindHandlers(const FileState& fs, const Owners& owners) {
    for (const auto& h : fs.handlers) {
        // An empty handler covers both cases, no owner at all and an owner that doesn't know the
        // name.
        SceneHandler handler =
            owners.handlers ? owners.handlers->resolveSceneHandler(fs.root, h.name) : SceneHandler();
        if (!handler) {
            ENGINE_LOGW("SceneReader: %s: handler \"%s\" not found in its owner; the %s does nothing",
                        fs.label.c_str(), h.name.c_str(), h.className.c_str());
            continue;
        }
        if (!h.loader->attachHandler(h.node, std::move(handler))) {
            ENGINE_LOGW("SceneReader: %s: class %s takes no handler; \"%s\" ignored", fs.label.c_str(),
                        h.className.c_str(), h.name.c_str());
        }
    }
}

// A bare name finds the first match among this file's nodes at any depth, while a path with a
// slash goes down child by child from the root, whose own name is not part of it. Sub-file nodes
// below the sub-file's root are not in fs.nodes, so they need a path. Null means no match.
Node* Builder::resolveNode(const std::string& path, const FileState& fs) const {
    auto matches = [](Node* n, const std::string& segment) {
        // "#12" matches tag 12. The digits must run to the end, so "#12a" matches nothing, and a
        // lone "#" is compared as a name.
        if (segment.size() > 1 && segment[0] == '#') {
            char* end = nullptr;
            const long tag = std::strtol(segment.c_str() + 1, &end, 10);
            return *end == '\0' && tag == n->getTag();
        }
        return n->getName() == segment;
    };
    if (path.empty() || path == ".") return fs.root;
    if (path.find('/') == std::string::npos) {
        for (Node* n : fs.nodes) {
            if (matches(n, path)) return n;
        }
        return nullptr;
    }
    Node* at = fs.root;
    size_t start = 0;
    // For "a/b": start 0 gives "a", start 2 gives "b", then start is 4, past the size of 3, and
    // the loop ends. Empty segments are skipped, so "/a" means a direct child of the root and "a/"
    // equals "/a".
    while (at && start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string segment = path.substr(start, slash - start);
        start = slash + 1;
        if (segment.empty() || segment == ".") continue;
        Node* next = nullptr;
        // The first matching child is taken and there is no going back: if two children are named
        // "a" and just the second holds "b", "a/b" finds nothing.
        for (Node* child : at->getChildren()) {
            if (matches(child, segment)) {
                next = child;
                break;
            }
        }
        at = next;
    }
    return at;
}

// Names are matched exactly, case included. On failure out keeps its value.
bool parseEasing(const std::string& s, Easing& out) {
    static const std::pair<const char*, Easing> kNames[] = {
        {"linear", Easing::Linear}, {"in", Easing::In},         {"out", Easing::Out},
        {"inout", Easing::InOut},   {"backIn", Easing::BackIn}, {"backOut", Easing::BackOut},
    };
    for (const auto& [name, e] : kNames) {
        if (s == name) {
            out = e;
            return true;
        }
    }
    return false;
}

bool parseProperty(const std::string& s, TrackProperty& out) {
    static const std::pair<const char*, TrackProperty> kNames[] = {
        {"position", TrackProperty::Position},       {"scale", TrackProperty::Scale},
        {"scaleX", TrackProperty::ScaleX},           {"scaleY", TrackProperty::ScaleY},
        {"rotation", TrackProperty::Rotation},       {"opacity", TrackProperty::Opacity},
        {"visible", TrackProperty::Visible},         {"color", TrackProperty::Color},
        {"spriteFrame", TrackProperty::SpriteFrame},
    };
    for (const auto& [name, p] : kNames) {
        if (s == name) {
            out = p;
            return true;
        }
    }
    return false;
}

// Which part of the keyframe is filled depends on the property: two numbers for position and
// scale, three for color, one for the other numeric kinds, the flag for visible and the frame for
// spriteFrame. Scale Y alone goes into value[0], not value[1].
bool readKeyValue(TrackProperty property, const SceneValue& v, Keyframe& k) {
    Vec2 p;
    Color3B c;
    SpriteFrame* frame = nullptr;
    switch (property) {
        case TrackProperty::Position:
            if (!v.toVec2(p)) return false;
            k.value[0] = p.x;
            k.value[1] = p.y;
            return true;
        case TrackProperty::Scale:
            if (!v.toScale(p)) return false;
            k.value[0] = p.x;
            k.value[1] = p.y;
            return true;
        case TrackProperty::ScaleX:
        case TrackProperty::ScaleY:
        case TrackProperty::Rotation:
            return v.toFloat(k.value[0]);
        case TrackProperty::Opacity: {
            uint8_t o = 0;
            if (!v.toByte(o)) return false;
            // Stored as the byte itself, 0 to 255, not as a fraction.
            k.value[0] = o;
            return true;
        }
        case TrackProperty::Color:
            if (!v.toColor3(c)) return false;
            k.value[0] = c.r;
            k.value[1] = c.g;
            k.value[2] = c.b;
            return true;
        case TrackProperty::Visible:
            return v.toBool(k.flag);
        case TrackProperty::SpriteFrame:
            if (!v.toSpriteFrame(frame)) return false;
            k.frame = frame;
            return true;
    }
    return false;
}

// A time within a timeline: a finite number from 0 to kMaxTimelineLength.
bool readTime(const SceneValue& v, double& out) {
    if (!v.raw() || !v.raw()->IsNumber()) return false;
    const double t = v.raw()->GetDouble();
    // Written as a negated range because NaN fails both comparisons and is thereby refused.
    if (!(t >= 0 && t <= kMaxTimelineLength)) return false;
    out = t;
    return true;
}

// On false the track may be half filled; readTimelines then discards it. One bad keyframe is
// dropped on its own, and the track is given up when none remain.
bool Builder::readTrack(const rapidjson::Value& v, const FileState& fs, const std::string& timeline,
                        double length, Track& track) {
    const SceneValue t(&v);
    const char* file = fs.label.c_str();
    const char* tl = timeline.c_str();
    std::string path, property;
    if (!t.member("node").toString(path) || !t.member("property").toString(property)) {
        ENGINE_LOGW("SceneReader: %s: timeline \"%s\": a track needs a \"node\" and a \"property\"; dropped",
                    file, tl);
        return false;
    }
    Node* node = resolveNode(path, fs);
    if (!node) {
        ENGINE_LOGW("SceneReader: %s: timeline \"%s\": no node \"%s\" in the file; track dropped", file, tl,
                    path.c_str());
        return false;
    }
    if (!parseProperty(property, track.property)) {
        ENGINE_LOGW("SceneReader: %s: timeline \"%s\": unknown property \"%s\"; track dropped", file, tl,
                    property.c_str());
        return false;
    }
    if (track.property == TrackProperty::SpriteFrame && !dynamic_cast<Sprite*>(node)) {
        ENGINE_LOGW(
            "SceneReader: %s: timeline \"%s\": node \"%s\" is no sprite; its spriteFrame track is dropped",
            file, tl, path.c_str());
        return false;
    }
    // A weak reference, so a track does not keep its node alive.
    track.node = WeakRef<Node>(node);
    const SceneValue keys = t.member("keyframes");
    for (size_t i = 0; i < keys.size() && keys.isArray(); ++i) {
        const SceneValue k = keys.at(i);
        Keyframe key;
        std::string easing;
        // Easing and rate may be left out, which keeps the Keyframe defaults. If given they must
        // be good: an unknown easing name drops the whole keyframe instead of falling back.
        const bool easingOk = k.member("easing").isMissing() ||
                              (k.member("easing").toString(easing) && parseEasing(easing, key.easing));
        const bool rateOk =
            k.member("rate").isMissing() || (k.member("rate").toFloat(key.rate) && key.rate > 0);
        if (!readTime(k.member("time"), key.time) || !readKeyValue(track.property, k.member("value"), key) ||
            !easingOk || !rateOk) {
            ENGINE_LOGW("SceneReader: %s: timeline \"%s\": bad keyframe %s on \"%s\"; dropped", file, tl,
                        k.raw() ? quote(*k.raw()).c_str() : "", path.c_str());
            continue;
        }
        // This is just a warning: with a length of 2, a keyframe at 2.5 is still stored.
        if (key.time > length) {
            ENGINE_LOGW("SceneReader: %s: timeline \"%s\": keyframe at %g s lies past the length %g s", file,
                        tl, key.time, length);
        }
        track.keyframes.push_back(std::move(key));
    }
    if (track.keyframes.empty()) {
        ENGINE_LOGW("SceneReader: %s: timeline \"%s\": track \"%s\" %s has no keyframes; dropped", file, tl,
                    path.c_str(), property.c_str());
        return false;
    }
    // Keyframes may be written in any order. A stable sort keeps those with equal times in file
    // order, so two keys at 1 s stay first and second as written.
    std::stable_sort(track.keyframes.begin(), track.keyframes.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    return true;
}

// Nothing in here fails the file. Each faulty timeline, track, keyframe or callback is dropped
// with a warning and its neighbours are kept.
void Builder::readTimelines(const rapidjson::Value& doc, const FileState& fs, const Owners& owners,
                            AnimationManager* manager) {
    const char* file = fs.label.c_str();
    const SceneValue timelines = SceneValue(&doc).member("timelines");
    if (!timelines.isMissing() && !timelines.isArray()) {
        ENGINE_LOGW("SceneReader: %s: \"timelines\" must be an array; ignored", file);
    }
    for (size_t i = 0; timelines.isArray() && i < timelines.size(); ++i) {
        const SceneValue t = timelines.at(i);
        Timeline tl;
        if (!t.member("name").toString(tl.name) || tl.name.empty() ||
            !readTime(t.member("length"), tl.length)) {
            ENGINE_LOGW(
                "SceneReader: %s: a timeline needs a \"name\" and a \"length\" from 0 to %g s; dropped", file,
                kMaxTimelineLength);
            continue;
        }
        // The first timeline of a name wins, as the manager was made for this file and holds what
        // was added so far.
        if (manager->hasSequenceNamed(tl.name)) {
            ENGINE_LOGW("SceneReader: %s: a second timeline named \"%s\"; dropped", file, tl.name.c_str());
            continue;
        }
        // The name is not looked up here, so it may refer to a timeline that comes later in the
        // file.
        if (!t.member("next").isMissing() && !t.member("next").toString(tl.next)) {
            ENGINE_LOGW("SceneReader: %s: timeline \"%s\": \"next\" must be a text; ignored", file,
                        tl.name.c_str());
        }
        const SceneValue tracks = t.member("tracks");
        for (size_t j = 0; tracks.isArray() && j < tracks.size(); ++j) {
            Track track;
            if (tracks.at(j).isObject() && readTrack(*tracks.at(j).raw(), fs, tl.name, tl.length, track)) {
                tl.tracks.push_back(std::move(track));
            }
        }
        const SceneValue callbacks = t.member("callbacks");
        for (size_t j = 0; callbacks.isArray() && j < callbacks.size(); ++j) {
            TimelineCallback cb;
            const SceneValue c = callbacks.at(j);
            if (!readTime(c.member("time"), cb.time) || !c.member("handler").toString(cb.name)) {
                ENGINE_LOGW(
                    "SceneReader: %s: timeline \"%s\": a callback needs a \"time\" and a \"handler\"; "
                    "dropped",
                    file, tl.name.c_str());
                continue;
            }
            // Resolved while loading, from the same owner that serves the nodes' handlers, so an
            // unknown name shows up now and not during playback.
            cb.handler =
                owners.handlers ? owners.handlers->resolveSceneHandler(fs.root, cb.name) : SceneHandler();
            if (!cb.handler) {
                ENGINE_LOGW(
                    "SceneReader: %s: timeline \"%s\": handler \"%s\" not found in its owner; ignored", file,
                    tl.name.c_str(), cb.name.c_str());
                continue;
            }
            tl.callbacks.push_back(std::move(cb));
        }
        std::stable_sort(
            tl.callbacks.begin(), tl.callbacks.end(),
            [](const TimelineCallback& a, const TimelineCallback& b) { return a.time < b.time; });
        // Added even if no tracks or callbacks are left, so its name can still be used by
        // "autoPlay".
        manager->addSequence(std::move(tl));
    }
    // Looked at after all timelines are in, since the name is checked against the manager.
    const SceneValue autoPlay = SceneValue(&doc).member("autoPlay");
    std::string name;
    if (autoPlay.isMissing()) return;
    if (!autoPlay.toString(name) || !manager->hasSequenceNamed(name)) {
        ENGINE_LOGW("SceneReader: %s: \"autoPlay\" names no timeline of the file; nothing plays", file);
        return;
    }
    // This just notes the name; readText starts the timeline after the listener has been told.
    manager->setAutoPlaySequenceName(name);
}

}  // namespace

// Handlers

SceneHandler sceneHandler(Ref* target, CallFuncO selector) {
    // An empty handler is what bindHandlers and readTimelines take as "not found".
    if (!target || !selector) return {};
    // The handler holds its target weakly: it does not keep the target alive, and calling it after
    // the target is gone does nothing.
    WeakRef<Ref> weak(target);
    return [weak, selector](Ref* sender) {
        if (Ref* t = weak.get()) (t->*selector)(sender);
    };
}

// As above, for methods without a parameter: the sender is accepted and dropped.
SceneHandler sceneHandler(Ref* target, CallFunc selector) {
    if (!target || !selector) return {};
    WeakRef<Ref> weak(target);
    return [weak, selector](Ref*) {
        if (Ref* t = weak.get()) (t->*selector)();
    };
}

// SceneReader

SceneReader* SceneReader::create(NodeLoaderLibrary* library) {
    // A null library means the default one. The reader comes back autoreleased, so a caller that
    // wants to keep it must retain it.
    auto* r = new SceneReader();
    r->library_ = library ? library : NodeLoaderLibrary::createDefault();
    r->autorelease();
    return r;
}

SceneReader::~SceneReader() = default;

// "menu" becomes kSceneFolder + "menu.json". A name starting with "/" or already with the folder
// gets no folder, and ".json" is added just when absent, so "a.txt" ends as "a.txt.json". An empty
// name stays empty, which readFile reports.
std::string SceneReader::scenePathForName(const std::string& name) {
    if (name.empty()) return "";
    std::string path = name;
    if (path[0] != '/' && path.rfind(kSceneFolder, 0) != 0) path = kSceneFolder + path;
    if (!endsWith(path, ".json")) path += ".json";
    return path;
}

Node* SceneReader::readNodeGraphFromFile(const std::string& name, Ref* owner) {
    // Listeners and owners run during the read and might release this reader; the extra reference
    // keeps it alive until lastManager_ is written.
    RefPtr<SceneReader> keep(this);
    Builder builder(library_.get(), owner);
    // The listener is left null here; the Builder takes it from the owner itself and uses it for
    // the top file.
    Owners inherited;
    inherited.members = dynamic_cast<SceneMemberBinder*>(owner);
    inherited.handlers = dynamic_cast<SceneHandlerBinder*>(owner);
    Node* root = builder.readFile(name, inherited, true).root;
    lastManager_ = AnimationManager::forNode(root);
    return root;
}

// The label is used in messages, not to locate sub-files. The text does not go on the open-file
// stack, so its direct sub-files start at depth 0.
Node* SceneReader::readNodeGraphFromString(std::string_view text, const std::string& label, Ref* owner) {
    RefPtr<SceneReader> keep(this);
    Builder builder(library_.get(), owner);
    Owners inherited;
    inherited.members = dynamic_cast<SceneMemberBinder*>(owner);
    inherited.handlers = dynamic_cast<SceneHandlerBinder*>(owner);
    Node* root = builder.readText(text, label, inherited, true).root;
    lastManager_ = AnimationManager::forNode(root);
    return root;
}

Scene* SceneReader::createSceneWithNodeGraphFromFile(const std::string& name, Ref* owner) {
    Node* root = readNodeGraphFromFile(name, owner);
    // A failed read gives null, not an empty scene. On success the listener has been called and
    // any auto-play started before the root enters the scene.
    if (!root) return nullptr;
    Scene* scene = Scene::create();
    scene->addChild(root);
    return scene;
}

}  // namespace engine
