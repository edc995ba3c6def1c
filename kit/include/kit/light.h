#pragma once
// Default directional light, spot lights and shadow maps.
#include "kit/types.h"

int SetDefaultLightDirection(Vector3 direction);  // normalised by the kit
int SetDefaultLightDiffuse(FloatColor color);
// Cone angles are full angles (radians); attenuation 1 / (a0 + a1 d + a2 d^2).
KitHandle CreateSpotLight(Vector3 position, Vector3 direction, float outerAngle, float innerAngle,
                          float range, float atten0, float atten1, float atten2);
int DeleteLight(KitHandle light);
int SetLightEnabledByHandle(KitHandle light, int enabled);
int SetLightPositionByHandle(KitHandle light, Vector3 position);
int SetLightDirectionByHandle(KitHandle light, Vector3 direction);

KitHandle CreateShadowMap(int width, int height);  // capped at 2048 x 2048
int SetShadowMapDirection(KitHandle map, Vector3 direction);
int SetShadowMapArea(KitHandle map, Vector3 minPosition, Vector3 maxPosition);
int BeginShadowMapDrawing(KitHandle map);  // following model draws write depth only
int EndShadowMapDrawing();
int AttachShadowMap(int slot, KitHandle map);  // -1 detaches
