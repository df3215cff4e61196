#include "OctreeQuantizer.h"

#include <array>
#include <cstddef>
#include <functional>
#include <queue>
#include <tuple>

namespace {

constexpr int kDepth = 6;
constexpr std::size_t kMaxLeaves = 256;

// The pixels under a node of the tree: their count and their channel sums.
struct ColourSum {
    std::uint64_t red = 0;
    std::uint64_t green = 0;
    std::uint64_t blue = 0;
    std::uint64_t pixels = 0;

    void Add(const ColourSum& other)
    {
        red += other.red;
        green += other.green;
        blue += other.blue;
        pixels += other.pixels;
    }

    // The pixel count times the squared length of the mean colour. The squared error of a set of
    // pixels around its mean grows by sum(children's Weight) - Weight when the children become one.
    double Weight() const
    {
        const auto r = static_cast<double>(red);
        const auto g = static_cast<double>(green);
        const auto b = static_cast<double>(blue);
        return (r * r + g * g + b * b) / static_cast<double>(pixels);
    }

    RgbColour Mean() const
    {
        return RgbColour{static_cast<std::uint8_t>(red / pixels), static_cast<std::uint8_t>(green / pixels),
                         static_cast<std::uint8_t>(blue / pixels)};
    }
};

struct TreeNode {
    ColourSum sum;
    int children = 0;       // children holding pixels
    int leaf_children = 0;  // of those, the ones that are leaves
    bool leaf = false;
};

// Every node of every level. A node is named by its level and its key, the path from the root:
// one child number of three bits per level (that level's red, green and blue bit, red highest),
// so a node's children have keys key * 8 to key * 8 + 7.
using Tree = std::array<std::vector<TreeNode>, kDepth + 1>;

// Places the top six bits of a channel value at its bit of each level of a deepest-level key.
constexpr std::array<std::uint32_t, 256> SpreadTable(int channel_bit)
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t value = 0; value < 256; ++value) {
        std::uint32_t key = 0;
        for (int level = 0; level < kDepth; ++level) {
            const std::uint32_t bit = (value >> (7 - level)) & 1U;
            key |= bit << (3 * (kDepth - 1 - level) + channel_bit);
        }
        table[value] = key;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kRedSpread = SpreadTable(2);
constexpr std::array<std::uint32_t, 256> kGreenSpread = SpreadTable(1);
constexpr std::array<std::uint32_t, 256> kBlueSpread = SpreadTable(0);

// Sorts every pixel into the deepest level, each of whose nodes holding pixels is a leaf, and
// sums the levels above. Returns the number of leaves.
std::size_t FillTree(const Bitmap& bitmap, Tree& tree)
{
    for (int level = 0; level <= kDepth; ++level) {
        tree[static_cast<std::size_t>(level)].resize(std::size_t{1} << (3 * level));
    }
    std::vector<TreeNode>& deepest = tree[kDepth];
    const std::uint32_t* pixels = bitmap.Pixels();
    const std::size_t count = bitmap.PixelCount();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t blue = pixels[i] & 0xFFU;
        const std::uint32_t green = (pixels[i] >> 8) & 0xFFU;
        const std::uint32_t red = (pixels[i] >> 16) & 0xFFU;
        ColourSum& sum = deepest[kRedSpread[red] | kGreenSpread[green] | kBlueSpread[blue]].sum;
        sum.red += red;
        sum.green += green;
        sum.blue += blue;
        ++sum.pixels;
    }
    std::size_t leaves = 0;
    for (int level = kDepth; level > 0; --level) {
        std::vector<TreeNode>& nodes = tree[static_cast<std::size_t>(level)];
        std::vector<TreeNode>& parents = tree[static_cast<std::size_t>(level - 1)];
        for (std::size_t key = 0; key < nodes.size(); ++key) {
            if (nodes[key].sum.pixels == 0) {
                continue;
            }
            TreeNode& parent = parents[key >> 3];
            parent.sum.Add(nodes[key].sum);
            ++parent.children;
            if (level == kDepth) {
                nodes[key].leaf = true;
                ++parent.leaf_children;
                ++leaves;
            }
        }
    }
    return leaves;
}

// A node whose children are all leaves, and what merging them into it adds to the squared error.
struct Merge {
    double added_error;
    int level;
    std::size_t key;

    friend bool operator>(const Merge& a, const Merge& b)
    {
        return std::tie(a.added_error, a.level, a.key) > std::tie(b.added_error, b.level, b.key);
    }
};

Merge MergeOf(const Tree& tree, int level, std::size_t key)
{
    const std::vector<TreeNode>& children = tree[static_cast<std::size_t>(level + 1)];
    double children_weight = 0;
    for (std::size_t child = key << 3; child < (key + 1) << 3; ++child) {
        if (children[child].sum.pixels != 0) {
            children_weight += children[child].sum.Weight();
        }
    }
    return Merge{children_weight - tree[static_cast<std::size_t>(level)][key].sum.Weight(), level, key};
}

// Merges, while there are more than 256 leaves, the children of the node whose merge adds the
// least squared error among the nodes whose children are all leaves.
void ReduceTree(Tree& tree, std::size_t leaves)
{
    std::priority_queue<Merge, std::vector<Merge>, std::greater<>> merges;
    const std::vector<TreeNode>& above_deepest = tree[kDepth - 1];
    for (std::size_t key = 0; key < above_deepest.size(); ++key) {
        if (above_deepest[key].children != 0) {
            merges.push(MergeOf(tree, kDepth - 1, key));
        }
    }
    while (leaves > kMaxLeaves) {
        const Merge merge = merges.top();
        merges.pop();
        TreeNode& node = tree[static_cast<std::size_t>(merge.level)][merge.key];
        node.leaf = true;
        leaves -= static_cast<std::size_t>(node.children - 1);
        if (merge.level > 0) {
            TreeNode& parent = tree[static_cast<std::size_t>(merge.level - 1)][merge.key >> 3];
            if (++parent.leaf_children == parent.children) {
                merges.push(MergeOf(tree, merge.level - 1, merge.key >> 3));
            }
        }
    }
}

void CollectLeaves(const Tree& tree, int level, std::size_t key, std::vector<RgbColour>& palette)
{
    const TreeNode& node = tree[static_cast<std::size_t>(level)][key];
    if (node.sum.pixels == 0) {
        return;
    }
    if (node.leaf) {
        palette.push_back(node.sum.Mean());
        return;
    }
    for (std::size_t child = key << 3; child < (key + 1) << 3; ++child) {
        CollectLeaves(tree, level + 1, child, palette);
    }
}

} // namespace

std::vector<RgbColour> OctreePalette(const Bitmap& bitmap)
{
    Tree tree;
    ReduceTree(tree, FillTree(bitmap, tree));
    std::vector<RgbColour> palette;
    CollectLeaves(tree, 0, 0, palette);
    return palette;
}
