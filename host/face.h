#pragma once

#include "platform/win_types.h"

// Edge-visibility bits of Face::flags: edge k runs from corner k to corner k + 1.
constexpr DWORD EDGE_A = 1;
constexpr DWORD EDGE_B = 2;
constexpr DWORD EDGE_C = 4;
constexpr DWORD EDGE_ALL = EDGE_A | EDGE_B | EDGE_C;

// A triangle of a Mesh: three vertex indices, a smoothing-group word (bit k set: the face is in
// group k + 1) and a flag word holding the edge-visibility bits.
class Face {
public:
    DWORD v[3] = {0, 0, 0};
    DWORD smGroup = 0;
    DWORD flags = 0;

    void setVerts(DWORD a, DWORD b, DWORD c) {
        v[0] = a;
        v[1] = b;
        v[2] = c;
    }
    void setVerts(const DWORD* vrts) { setVerts(vrts[0], vrts[1], vrts[2]); }
    void setSmGroup(DWORD group) { smGroup = group; }
    DWORD getSmGroup() const { return smGroup; }
    DWORD getVert(int i) const { return v[i]; }
    DWORD* getAllVerts() { return v; }

    // A non-zero argument makes that edge visible.
    void setEdgeVisFlags(int va, int vb, int vc) {
        flags = (flags & ~EDGE_ALL) | (va ? EDGE_A : 0) | (vb ? EDGE_B : 0) | (vc ? EDGE_C : 0);
    }
    void setEdgeVis(int edge, int visible) {
        const DWORD bit = EDGE_A << edge;
        flags = visible ? (flags | bit) : (flags & ~bit);
    }
    int getEdgeVis(int edge) const { return (flags & (EDGE_A << edge)) != 0; }
};

// The texture-vertex indices of one face; tvFace[f] belongs to faces[f].
class TVFace {
public:
    DWORD t[3] = {0, 0, 0};

    void setTVerts(DWORD a, DWORD b, DWORD c) {
        t[0] = a;
        t[1] = b;
        t[2] = c;
    }
    void setTVerts(const DWORD* vrts) { setTVerts(vrts[0], vrts[1], vrts[2]); }
    DWORD getTVert(int i) const { return t[i]; }
};
