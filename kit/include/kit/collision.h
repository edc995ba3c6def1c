#pragma once
// Collision queries against a model's triangles in world space (the model's current transform).
#include "kit/types.h"

// Every polygon of the frame (-1: all frames) whose nearest point lies within radius of centre
// (a distance equal to the radius counts), sorted by (frame, polygon in file order).
CollisionHitList CheckModelSphereCollision(KitHandle model, int frame, Vector3 centre, float radius);
// hitFlag 1 when the segment meets a polygon of the frame (-1: all frames); the nearest crossing.
int CheckModelLineCollision(CollisionHit* result, KitHandle model, int frame, Vector3 start, Vector3 end);
// 1 when the squared distance from centre to the triangle is at most radius squared.
int CheckSphereTriangle(Vector3 centre, float radius, Vector3 v0, Vector3 v1, Vector3 v2);
int FreeCollisionHits(CollisionHitList* list);
