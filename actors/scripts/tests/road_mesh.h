// The road ground's mesh of a written road network: mesh "Route" with the network's vertices at
// y 0, the edges halfWidth from the centreline, and two faces per quad facing up.
#pragma once

#include <vector>

#include "QnTriMesh.h"
#include "road_network_writer.h"

inline QnTriMesh *RoadMesh(const fixtures::RoadNetwork &net, float halfWidth) {
  const std::vector<fixtures::LanePoint> points = fixtures::NetworkVertices(net, halfWidth);
  QnTriMesh *mesh = new QnTriMesh("Route");
  mesh->SetVertexCount(static_cast<int>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) {
    QnVector p = {points[i].x, 0.0f, points[i].z};
    mesh->SetVertexPosition(static_cast<int>(i), &p);
  }
  mesh->SetFaceCount(static_cast<int>(2 * net.quads.size()));
  QnVector up = {0.0f, 1.0f, 0.0f};
  for (size_t q = 0; q < net.quads.size(); ++q) {
    const fixtures::RoadQuad &quad = net.quads[q];
    mesh->SetFaceVertexIndex(static_cast<int>(2 * q), quad.a, quad.b, quad.c);
    mesh->SetFaceVertexIndex(static_cast<int>(2 * q + 1), quad.b, quad.d, quad.c);
    mesh->SetFaceNormal(static_cast<int>(2 * q), &up);
    mesh->SetFaceNormal(static_cast<int>(2 * q + 1), &up);
  }
  return mesh;
}
