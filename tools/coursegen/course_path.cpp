// Centre lines from corner points: straight legs joined by circular fillets, sampled densely.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "course_layout.h"

namespace coursegen {
namespace {

// Fillet sampling takes at least one sample per 7.5 degrees of turn (in radians), however long the
// step, so tight fillets still read as curves.
constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxArcStep = 7.5 * kPi / 180;

struct Fillet {
  // Distance from the corner back along the incoming leg, and forward along the outgoing one, to
  // where the arc meets the leg: radius * tan(|theta|/2), so a 90 degree turn of radius 100 gives
  // 100.
  double t = 0;      // tangent length
  double theta = 0;  // signed turn, + to the left
  double inX = 0, inZ = 0, outX = 0, outZ = 0;
};

void Normalise(double* x, double* z) {
  double len = std::sqrt(*x * *x + *z * *z);
  *x /= len;
  *z /= len;
}

}  // namespace

// Open ends get no fillet. A corner whose legs run straight on gets theta 0 and t 0, so it adds no
// fillet leg.
bool BuildPath(const std::vector<Corner>& c, bool closed, double step, Path* out, std::string* why) {
  const size_t n = c.size();
  *out = Path{};
  out->closed = closed;
  if (n < (closed ? 3u : 2u)) {
    *why = "too few corners";
    return false;
  }
  std::vector<Fillet> f(n);
  for (size_t i = 0; i < n; ++i) {
    bool end = !closed && (i == 0 || i + 1 == n);
    if (end) continue;
    const Corner& p = c[(i + n - 1) % n];
    const Corner& q = c[(i + 1) % n];
    Fillet& fi = f[i];
    fi.inX = c[i].x - p.x, fi.inZ = c[i].z - p.z;
    fi.outX = q.x - c[i].x, fi.outZ = q.z - c[i].z;
    Normalise(&fi.inX, &fi.inZ);
    Normalise(&fi.outX, &fi.outZ);
    double cross = fi.inX * fi.outZ - fi.inZ * fi.outX;
    double dot = fi.inX * fi.outX + fi.inZ * fi.outZ;
    // The sign of the cross product makes left turns positive, matching the left normal (-dz, dx)
    // of the driver's right (dz, -dx).
    fi.theta = std::atan2(cross, dot);
    if (std::fabs(fi.theta) < 1e-9) {
      fi.theta = 0;
      continue;
    }
    fi.t = c[i].radius * std::tan(std::fabs(fi.theta) / 2);
  }
  // Legs in driving order: straight i -> i+1, then the fillet at i+1.
  const size_t legCount = closed ? n : n - 1;
  double s = 0;
  auto addSample = [&](double x, double z, double dx, double dz, bool straight, int leg, double at) {
    Sample sm;
    sm.x = x, sm.z = z, sm.dx = dx, sm.dz = dz, sm.s = at, sm.straight = straight, sm.leg = leg;
    out->samples.push_back(sm);
  };
  for (size_t i = 0; i < legCount; ++i) {
    size_t j = (i + 1) % n;
    double ex = c[j].x - c[i].x, ez = c[j].z - c[i].z;
    double len = std::sqrt(ex * ex + ez * ez);
    double dx = ex / len, dz = ez / len;
    double t0 = f[i].t, t1 = f[j].t;
    double straightLen = len - t0 - t1;
    // The two tangent lengths must fit on the leg: a 150 long leg between two t = 100 fillets
    // fails, and the message reads "100 + 100 > 150".
    if (straightLen < -1e-6) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "fillets at corners %zu and %zu overlap (%.0f + %.0f > %.0f)", i, j, t0, t1, len);
      *why = buf;
      return false;
    }
    straightLen = std::max(0.0, straightLen);
    if (straightLen > 1e-6) {
      Leg leg{true, s, s + straightLen, c[i].x + dx * t0, c[i].z + dz * t0, dx, dz};
      int li = int(out->legs.size());
      out->legs.push_back(leg);
      // The leg is split into m equal pieces no longer than step, and its end point is left out
      // because the next leg's first sample lies there. A 95 long leg with step 10 gives m = 10
      // samples, 9.5 apart.
      int m = std::max(1, int(std::ceil(straightLen / step - 1e-9)));
      for (int k = 0; k < m; ++k) {
        double a = straightLen * k / m;
        addSample(leg.x0 + dx * a, leg.z0 + dz * a, dx, dz, true, li, s + a);
      }
      s += straightLen;
    }
    bool lastOpen = !closed && j == n - 1;
    if (lastOpen || f[j].theta == 0) continue;
    // Fillet at corner j.
    const Fillet& fj = f[j];
    double r = c[j].radius;
    // The arc starts at the tangent point on the incoming leg. The centre lies r along the left
    // normal for a left turn, or along the right normal when sign is -1.
    double ax = c[j].x - fj.inX * fj.t, az = c[j].z - fj.inZ * fj.t;
    double sign = fj.theta > 0 ? 1 : -1;
    double cx = ax + (-fj.inZ) * r * sign, cz = az + fj.inX * r * sign;
    double arc = r * std::fabs(fj.theta);
    // For r = 100 and 90 degrees the arc is about 157.1, so m = max(1, 12, 16) = 16 with step 10.
    int m = std::max({1, int(std::ceil(std::fabs(fj.theta) / kMaxArcStep - 1e-9)), int(std::ceil(arc / step - 1e-9))});
    Leg leg{false, s, s + arc, ax, az, fj.inX, fj.inZ};
    int li = int(out->legs.size());
    out->legs.push_back(leg);
    for (int k = 0; k < m; ++k) {
      double phi = sign * std::fabs(fj.theta) * k / m;
      double cs = std::cos(phi), sn = std::sin(phi);
      double vx = ax - cx, vz = az - cz;
      // Both the point and its direction are rotated by the same angle phi about the centre, which
      // keeps the direction tangent to the arc.
      double px = cx + vx * cs - vz * sn, pz = cz + vx * sn + vz * cs;
      double dx2 = fj.inX * cs - fj.inZ * sn, dz2 = fj.inX * sn + fj.inZ * cs;
      addSample(px, pz, dx2, dz2, false, li, s + arc * k / m);
    }
    s += arc;
  }
  if (!closed) {
    const Corner& e = c[n - 1];
    const Sample& last = out->samples.back();
    double dx = e.x - last.x, dz = e.z - last.z;
    Normalise(&dx, &dz);
    // An open path ends exactly on its last corner. Its direction points from the previous sample
    // toward that corner, and it keeps the previous sample's leg index.
    addSample(e.x, e.z, dx, dz, true, out->samples.back().leg, s);
  }
  out->length = s;
  return true;
}

Sample Path::At(double s) const {
  if (samples.empty()) return Sample{};
  if (closed) {
    // fmod keeps the sign of s, so a closed path of length 1000 maps -50 to 950 after the
    // correction below.
    s = std::fmod(s, length);
    if (s < 0) s += length;
  } else {
    s = std::clamp(s, 0.0, length);
  }
  // The last interval of a closed path runs from the last sample back to the first.
  auto it = std::upper_bound(samples.begin(), samples.end(), s, [](double v, const Sample& a) { return v < a.s; });
  // upper_bound finds the first sample beyond s, so i is the sample at or before s. On an open
  // path, s = length lands on the end sample and returns it unchanged.
  size_t i = it == samples.begin() ? 0 : size_t(it - samples.begin()) - 1;
  const Sample& a = samples[i];
  Sample b;
  double sb;
  if (i + 1 < samples.size()) {
    b = samples[i + 1];
    sb = b.s;
  } else if (closed) {
    b = samples[0];
    sb = length;
  } else {
    return a;
  }
  // The interpolation is linear between neighbouring samples, so a point on a fillet lies on the
  // chord. The direction is renormalised because blending two unit vectors shortens the result.
  double t = sb > a.s ? (s - a.s) / (sb - a.s) : 0;
  Sample r = a;
  r.x = a.x + (b.x - a.x) * t;
  r.z = a.z + (b.z - a.z) * t;
  r.y = a.y + (b.y - a.y) * t;
  r.dx = a.dx + (b.dx - a.dx) * t;
  r.dz = a.dz + (b.dz - a.dz) * t;
  double len = std::sqrt(r.dx * r.dx + r.dz * r.dz);
  r.dx /= len;
  r.dz /= len;
  r.s = s;
  return r;
}

}  // namespace coursegen
