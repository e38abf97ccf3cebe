// The road network: a loop of five roads (L1 to L5) around the east of the world, the road
// through the crossroads J0 to the roundabout, the roads north to the ghost area and east to
// the town, and the dead-end roads to the places. Cross-sections every 4 units at most; a
// junction is one quad 6 long on the through road whose side edges start the side roads.
#include "roads.h"

#include <algorithm>
#include <cmath>

namespace mkworld {
namespace {

struct P2 {
  float x, z;
};
P2 Add(P2 a, P2 b) { return P2{a.x + b.x, a.z + b.z}; }
P2 Sub(P2 a, P2 b) { return P2{a.x - b.x, a.z - b.z}; }
P2 Mul(P2 a, float s) { return P2{a.x * s, a.z * s}; }
float Len(P2 a) { return std::sqrt(a.x * a.x + a.z * a.z); }
P2 Unit(P2 a) {
  float l = Len(a);
  return l > 0 ? Mul(a, 1 / l) : a;
}
P2 LeftOf(P2 d) { return P2{-d.z, d.x}; }  // on the map: x east, z north

const float kFillet = 16.0f;    // radius of the rounded corners
const float kSpacing = 3.9f;    // longest quad (at most 14 degrees on a corner)
const float kJunction = 3.0f;   // half the length of a junction quad

// A centreline as a dense polyline with its arc lengths.
struct Centreline {
  std::vector<P2> points;
  std::vector<float> at;  // arc length of each point
  bool closed = false;
  bool circle = false;      // a circle driven anticlockwise round `middle`: stations are its points
  P2 middle{0, 0};
  float Length() const { return at.back(); }
  void Finish() {
    if (closed) points.push_back(points.front());
    at.assign(points.size(), 0);
    for (size_t i = 1; i < points.size(); ++i) at[i] = at[i - 1] + Len(Sub(points[i], points[i - 1]));
  }
  void Sample(float s, P2 *centre, P2 *tangent) const {
    if (closed) {
      s = std::fmod(s, Length());
      if (s < 0) s += Length();
    }
    s = std::min(std::max(s, 0.0f), Length());
    size_t i = std::upper_bound(at.begin(), at.end(), s) - at.begin();
    if (i == 0) i = 1;
    if (i >= points.size()) i = points.size() - 1;
    float t = at[i] > at[i - 1] ? (s - at[i - 1]) / (at[i] - at[i - 1]) : 0;
    *centre = Add(points[i - 1], Mul(Sub(points[i], points[i - 1]), t));
    *tangent = Unit(Sub(points[i], points[i - 1]));
    if (circle) *tangent = LeftOf(Unit(Sub(*centre, middle)));
  }
  float Nearest(P2 p) const {
    float best = 1e30f, bestAt = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      float d = Len(Sub(points[i], p));
      if (d < best) best = d, bestAt = at[i];
    }
    return bestAt;
  }
};

// Corners rounded by arcs of kFillet tangent to both sides (smaller where a side is short).
Centreline Rounded(const std::vector<P2> &corners, bool closed) {
  Centreline line;
  line.closed = closed;
  size_t n = corners.size();
  for (size_t i = 0; i < n; ++i) {
    bool end = !closed && (i == 0 || i == n - 1);
    if (end) {
      line.points.push_back(corners[i]);
      continue;
    }
    P2 prev = corners[(i + n - 1) % n], here = corners[i], next = corners[(i + 1) % n];
    P2 in = Unit(Sub(here, prev)), out = Unit(Sub(next, here));
    float turn = std::acos(std::max(-1.0f, std::min(1.0f, in.x * out.x + in.z * out.z)));
    float reach = kFillet * std::tan(turn / 2);
    reach = std::min(reach, 0.45f * std::min(Len(Sub(here, prev)), Len(Sub(next, here))));
    float radius = reach / std::tan(turn / 2);
    P2 entry = Sub(here, Mul(in, reach));
    // The arc's centre lies on the inner side of the turn.
    float side = in.x * out.z - in.z * out.x >= 0 ? 1.0f : -1.0f;
    P2 centre = Add(entry, Mul(LeftOf(in), side * radius));
    float start = std::atan2(entry.z - centre.z, entry.x - centre.x);
    const int steps = std::max(2, (int)(turn * 180 / 3.14159265f));  // a degree a step
    for (int k = 0; k <= steps; ++k) {
      float a = start + side * turn * (float)k / steps;
      line.points.push_back(P2{centre.x + radius * std::cos(a), centre.z + radius * std::sin(a)});
    }
  }
  // Dense straight parts, so that sampling finds tangents everywhere.
  std::vector<P2> dense;
  for (size_t i = 0; i < line.points.size(); ++i) {
    P2 a = line.points[i];
    dense.push_back(a);
    size_t j = i + 1;
    if (j == line.points.size()) {
      if (!closed) break;
      j = 0;
    }
    P2 b = line.points[j];
    int parts = (int)(Len(Sub(b, a)) / 0.5f);
    for (int k = 1; k < parts; ++k) dense.push_back(Add(a, Mul(Sub(b, a), (float)k / parts)));
  }
  line.points = dense;
  line.Finish();
  return line;
}

// A pair of existing vertices that a road starts or ends on (a junction's side edge).
struct Edge {
  int p = -1, q = -1;
  bool Valid() const { return p >= 0; }
};

// A junction quad of a through road: its vertices by side.
struct Junction {
  int leftBack, leftFront, rightBack, rightFront;
};

class Builder {
 public:
  RoadNetwork net;

  Builder() {
    // Two far dummies: vertex 0 means none in the road's users, and cross-sections start on
    // an even number.
    for (int i = 0; i < 2; ++i) {
      RoadVertex far;
      far.cx = 5000.0f + (float)i;
      far.cz = 5000.0f;
      net.vertices.push_back(far);
    }
  }

  // A road along the centreline; junctions (points on it) become quads 6 long; the road
  // starts and ends on the given edges when they are valid. Returns the junctions in the order
  // given.
  std::vector<Junction> Road(const Centreline &line, const std::vector<P2> &junctionPoints,
                             Edge start = Edge(), Edge end = Edge()) {
    std::vector<float> junctions;
    for (P2 p : junctionPoints) junctions.push_back(line.Nearest(p));
    // Stations: ends, junction quad ends, and as many between as keep quads at most 4 long.
    std::vector<float> fixed;
    float length = line.Length();
    if (!line.closed) fixed = {0.0f, length};
    for (float j : junctions) {
      fixed.push_back(j - kJunction);
      fixed.push_back(j + kJunction);
    }
    if (line.closed) {
      for (float &f : fixed) f = std::fmod(f + length, length);
    }
    std::sort(fixed.begin(), fixed.end());
    std::vector<float> stations;
    if (line.circle) fixed.assign(line.at.begin(), line.at.end() - 1);
    size_t count = fixed.size();
    size_t gaps = line.closed ? count : count - 1;
    for (size_t i = 0; i < gaps; ++i) {
      float a = fixed[i], b = i + 1 < count ? fixed[i + 1] : fixed[0] + length;
      bool junctionGap = false;
      for (float j : junctions) {
        float mid = std::fmod((a + b) / 2 + length, length);
        float jj = std::fmod(j + length, length);
        if (std::fabs(mid - jj) < 0.01f || std::fabs(std::fabs(mid - jj) - length) < 0.01f) junctionGap = true;
      }
      int parts = junctionGap || line.circle ? 1 : std::max(1, (int)std::ceil((b - a) / kSpacing - 0.001f));
      for (int k = 0; k < parts; ++k) stations.push_back(a + (b - a) * k / parts);
    }
    if (!line.closed) stations.push_back(fixed.back());

    std::vector<std::pair<int, int>> sections;  // (left, right) vertex of each station
    for (size_t i = 0; i < stations.size(); ++i) {
      P2 centre, tangent;
      line.Sample(stations[i], &centre, &tangent);
      if (i + 1 == stations.size() && !line.closed) {
        // The last tangent of an open line looks back over its last piece.
        P2 before, t2;
        line.Sample(stations[i] - 0.5f, &before, &t2);
        tangent = Unit(Sub(centre, before));
      }
      Edge attach = (i == 0 && start.Valid()) ? start
                    : (i + 1 == stations.size() && end.Valid() && !line.closed) ? end
                                                                                : Edge();
      if (attach.Valid()) {
        sections.push_back(Order(attach, tangent));
        continue;
      }
      P2 left = LeftOf(tangent);
      int a = AddVertex(centre, left), b = AddVertex(centre, Mul(left, -1));
      sections.push_back({a, b});
    }
    size_t quadCount = line.closed ? sections.size() : sections.size() - 1;
    std::vector<Junction> result(junctions.size());
    for (size_t i = 0; i < quadCount; ++i) {
      auto s0 = sections[i], s1 = sections[(i + 1) % sections.size()];
      net.quads.push_back(RoadQuadIndices{s0.first, s0.second, s1.first, s1.second});
      float a = stations[i];
      for (size_t j = 0; j < junctions.size(); ++j) {
        float jj = std::fmod(junctions[j] - kJunction + length, length);
        if (!line.closed) jj = junctions[j] - kJunction;
        if (std::fabs(a - jj) < 0.01f)
          result[j] = Junction{s0.first, s1.first, s0.second, s1.second};
      }
    }
    return result;
  }

  // The side edge of a junction facing the point.
  Edge SideToward(const Junction &j, P2 toward) const {
    P2 left = Mid(j.leftBack, j.leftFront), right = Mid(j.rightBack, j.rightFront);
    if (Len(Sub(left, toward)) < Len(Sub(right, toward))) return Edge{j.leftBack, j.leftFront};
    return Edge{j.rightBack, j.rightFront};
  }
  // The middle of an edge on the drawn road.
  P2 EdgeMiddle(Edge e) const { return Mid(e.p, e.q); }

 private:
  int AddVertex(P2 centre, P2 direction) {
    RoadVertex v;
    v.cx = centre.x;
    v.cz = centre.z;
    v.dx = direction.x;
    v.dz = direction.z;
    net.vertices.push_back(v);
    return (int)net.vertices.size() - 1;
  }
  P2 At(int i) const { return P2{net.vertices[i].X(kRoadHalfWidth), net.vertices[i].Z(kRoadHalfWidth)}; }
  P2 Mid(int a, int b) const { return Mul(Add(At(a), At(b)), 0.5f); }
  // The edge's two vertices as (left, right) of the travel direction.
  std::pair<int, int> Order(Edge e, P2 tangent) const {
    P2 left = LeftOf(tangent);
    P2 d = Sub(At(e.p), At(e.q));
    if (d.x * left.x + d.z * left.z >= 0) return {e.p, e.q};
    return {e.q, e.p};
  }
};

// The roundabout around (-90, -10): 16 quads on a centreline of radius 12, driven
// anticlockwise, quad k centred on the angle 22.5 k degrees (0 east, 4 north, 8 west).
Centreline Ring() {
  Centreline line;
  line.closed = true;
  line.circle = true;
  line.middle = P2{-90, -10};
  const float pi = 3.14159265f;
  for (int k = 0; k < 16; ++k) {
    float a = (-11.25f + 22.5f * k) * pi / 180;
    line.points.push_back(P2{-90 + 12 * std::cos(a), -10 + 12 * std::sin(a)});
  }
  line.Finish();
  return line;
}

RoadNetwork Build() {
  Builder b;
  // The loop L1 to L5, driven from L1 westwards.
  Centreline loop = Rounded({{120, 147}, {75, 147}, {40, 99}, {40, -30}, {120, -30}}, true);
  std::vector<Junction> lj = b.Road(loop, {{95, 147}, {40, -10}, {100, -30}, {120, 0}, {120, 64}});
  // The roundabout: its stations are the ring's own 16 points.
  Centreline ring = Ring();
  std::vector<Junction> rj;
  {
    // Junctions of the ring are its quads 0 (east), 4 (north) and 8 (west).
    size_t before = b.net.quads.size();
    b.Road(ring, {});
    auto quadJunction = [&](size_t k) {
      const RoadQuadIndices &q = b.net.quads[before + k];
      return Junction{q.a, q.c, q.b, q.d};
    };
    rj = {quadJunction(0), quadJunction(4), quadJunction(8)};
  }
  Edge jw = b.SideToward(lj[1], {0, -10});
  Edge ringEast = b.SideToward(rj[0], {-60, -10});
  Centreline c = Rounded({b.EdgeMiddle(jw), b.EdgeMiddle(ringEast)}, false);
  std::vector<Junction> j0 = b.Road(c, {{0, -10}}, jw, ringEast);

  Edge ringNorth = b.SideToward(rj[1], {-90, 30});
  Centreline eo = Rounded({b.EdgeMiddle(ringNorth), {-90, 192}}, false);
  std::vector<Junction> je = b.Road(eo, {{-90, 165}}, ringNorth);

  Edge jeEast = b.SideToward(je[0], {-60, 165});
  Centreline ev = Rounded({b.EdgeMiddle(jeEast), {125, 165}}, false);
  std::vector<Junction> jv = b.Road(ev, {{95, 165}}, jeEast);

  auto deadEnd = [&](Edge from, std::vector<P2> rest) {
    std::vector<P2> points{b.EdgeMiddle(from)};
    points.insert(points.end(), rest.begin(), rest.end());
    b.Road(Rounded(points, false), {}, from);
  };
  deadEnd(b.SideToward(j0[0], {0, 24}), {{0, 24}});                       // N1
  deadEnd(b.SideToward(j0[0], {0, -46}), {{0, -46}});                     // G1
  deadEnd(b.SideToward(rj[2], {-160, -10}), {{-160, -10}});               // F1
  deadEnd(b.SideToward(lj[2], {100, -130}), {{100, -130}, {160, -130}});  // B1
  deadEnd(b.SideToward(lj[3], {160, 0}), {{160, 0}});                     // S1
  deadEnd(b.SideToward(lj[4], {160, 64}), {{160, 64}});                   // S2
  // V2 joins L1 to the town's junction JV.
  Edge l1North = b.SideToward(lj[0], {95, 165});
  Edge jvSouth = b.SideToward(jv[0], {95, 147});
  b.Road(Rounded({b.EdgeMiddle(l1North), b.EdgeMiddle(jvSouth)}, false), {}, l1North, jvSouth);
  return b.net;
}

}  // namespace

float RoadNetwork::DistanceToRoad(float x, float z) const {
  float best = 1e30f;
  for (const RoadQuadIndices &q : quads) {
    const RoadVertex &a = vertices[q.a], &c = vertices[q.c];
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f}) {
      float px = a.cx + (c.cx - a.cx) * t, pz = a.cz + (c.cz - a.cz) * t;
      best = std::min(best, std::hypot(px - x, pz - z));
    }
  }
  return best;
}

const RoadNetwork &Roads() {
  static const RoadNetwork network = Build();
  return network;
}

}  // namespace mkworld
