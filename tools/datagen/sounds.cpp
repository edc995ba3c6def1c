// Sound effects and music, synthesised sample by sample (no randomness beyond a fixed-seed
// generator), so every run writes the same files.
#include <cmath>
#include <cstdint>
#include <vector>

#include "asset_table.h"
#include "audio_files.h"
#include "generate.h"

namespace datagen {
namespace {

constexpr float kTau = 6.28318530718f;
constexpr float kRate = float(kSampleRate);

// Xorshift generator; each seed gives a fixed sequence.
struct Noise {
  uint32_t s;
  explicit Noise(uint32_t seed) : s(seed) {}
  float Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // Maps the 32-bit state to [-1, 1).
    return float(s) / 2147483648.0f - 1.0f;
  }
};

// Peak levels (full scale 1) by kind of sound. The mixer adds its voices as they are: the race
// music, the engine and up to three copies of a sound that restarts as fast as karts bump (the
// crash) must stay below full scale together, with room for the other effects.
constexpr float kMusicPeak = 0.34f;
// Every effect other than the engine, the UFO and the crash is normalised to this peak.
constexpr float kEffectPeak = 0.32f;
constexpr float kCrashPeak = 0.17f;
constexpr float kEnginePeak = 0.15f;
constexpr float kUfoPeak = 0.2f;

// Truncates, so the sample count never exceeds the duration.
int Samples(float seconds) { return int(seconds * kRate); }

float Square(float phase, float duty = 0.5f) { return std::fmod(phase, 1.0f) < duty ? 1.0f : -1.0f; }
float Triangle(float phase) {
  float p = std::fmod(phase, 1.0f);
  // Rises from -1 at phase 0 to +1 at 0.5, then falls back.
  return p < 0.5f ? p * 4 - 1 : 3 - p * 4;
}
float Saw(float phase) { return std::fmod(phase, 1.0f) * 2 - 1; }

// Attack-decay envelope.
float Env(float t, float attack, float decay) {
  if (t < 0) return 0;
  // The envelope rises linearly over attack, then decays with time constant decay: at attack +
  // decay it is about 0.37.
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / decay);
}

// Equal temperament with note 69 at 440 Hz: 60 gives about 261.6 Hz and 72 gives 523.25 Hz.
float NoteHz(int midi) { return 440.0f * std::pow(2.0f, (midi - 69) / 12.0f); }

// Takes the mean off every channel (interleaved), so no sound shifts the mix it plays in.
void RemoveDc(std::vector<float>& s, int channels) {
  for (int c = 0; c < channels; ++c) {
    double sum = 0;
    size_t n = 0;
    // Steps through one channel of the interleaved buffer, summing in double.
    for (size_t i = size_t(c); i < s.size(); i += size_t(channels)) sum += s[i], ++n;
    if (n == 0) continue;
    const float mean = float(sum / double(n));
    for (size_t i = size_t(c); i < s.size(); i += size_t(channels)) s[i] -= mean;
  }
}

void Normalize(std::vector<float>& s, float peak) {
  float m = 0;
  for (float v : s) m = std::max(m, std::fabs(v));
  // A silent buffer is left as it is rather than divided by zero.
  if (m <= 0) return;
  // Scales so the largest magnitude equals peak: a maximum of 2.0 with peak 0.32 multiplies every
  // sample by 0.16.
  for (float& v : s) v *= peak / m;
}

// Short fade at both ends so a one-shot never clicks.
void FadeEdges(std::vector<float>& s, int fadeIn, int fadeOut) {
  int n = int(s.size());
  // Linear ramps: the first and last samples become exactly 0.
  for (int i = 0; i < fadeIn && i < n; ++i) s[i] *= float(i) / fadeIn;
  for (int i = 0; i < fadeOut && i < n; ++i) s[n - 1 - i] *= float(i) / fadeOut;
}

// Tone that slides from f0 to f1 with a waveform.
template <typename Wave>
void AddSweep(std::vector<float>& s, float start, float dur, float f0, float f1, float amp, float attack,
              float decay, Wave wave) {
  // Start and length in samples; the loop stops at the end of the buffer.
  int i0 = Samples(start), n = Samples(dur);
  double phase = 0;
  for (int i = 0; i < n && i0 + i < int(s.size()); ++i) {
    float t = i / kRate;
    // Linear glide from f0 to f1. Phase is summed in cycles, so a changing frequency never jumps
    // the waveform.
    float f = f0 + (f1 - f0) * (t / dur);
    phase += f / kRate;
    s[i0 + i] += amp * Env(t, attack, decay) * wave(float(phase));
  }
}

void AddNoise(std::vector<float>& s, float start, float dur, float amp, float attack, float decay, float lowpass,
              uint32_t seed) {
  Noise rng(seed);
  int i0 = Samples(start), n = Samples(dur);
  float lp = 0;
  for (int i = 0; i < n && i0 + i < int(s.size()); ++i) {
    float t = i / kRate;
    // One-pole low-pass: a coefficient near 1 keeps the noise bright, and one near 0 keeps only
    // its slow drift.
    lp += (rng.Next() - lp) * lowpass;
    s[i0 + i] += amp * Env(t, attack, decay) * lp;
  }
}

auto SineWave = [](float p) { return std::sin(kTau * p); };
// Quarter-duty square at 0.6 amplitude.
auto SquareWave = [](float p) { return Square(p, 0.25f) * 0.6f; };
auto TriWave = [](float p) { return Triangle(p); };

std::vector<float> MakeEffect(SoundKind kind) {
  std::vector<float> s;
  switch (kind) {
    case SoundKind::Cursor1:
      s.assign(Samples(0.08f), 0);
      AddSweep(s, 0, 0.08f, 1400, 1500, 0.6f, 0.002f, 0.02f, SquareWave);
      break;
    case SoundKind::Cursor2:
      s.assign(Samples(0.22f), 0);
      AddSweep(s, 0, 0.08f, 880, 880, 0.6f, 0.002f, 0.05f, SquareWave);
      AddSweep(s, 0.07f, 0.15f, 1320, 1320, 0.6f, 0.002f, 0.06f, SquareWave);
      break;
    case SoundKind::CountDownJB: {
      // Short jingle before the count: rising arpeggio and a held chord.
      s.assign(Samples(2.0f), 0);
      // Notes 0.12 s apart; the held chord starts at 0.84 s, seven steps in.
      const int notes[] = {60, 64, 67, 72, 67, 72, 76};
      for (int i = 0; i < 7; ++i) AddSweep(s, i * 0.12f, 0.3f, NoteHz(notes[i]), NoteHz(notes[i]), 0.4f, 0.005f, 0.12f, SquareWave);
      for (int n : {72, 76, 79}) AddSweep(s, 0.84f, 1.1f, NoteHz(n), NoteHz(n), 0.25f, 0.01f, 0.5f, TriWave);
      break;
    }
    case SoundKind::CountDown321:
      s.assign(Samples(0.35f), 0);
      AddSweep(s, 0, 0.35f, 660, 660, 0.7f, 0.003f, 0.15f, SineWave);
      AddSweep(s, 0, 0.35f, 1320, 1320, 0.2f, 0.003f, 0.1f, SineWave);
      break;
    case SoundKind::CountDownGO:
      s.assign(Samples(0.9f), 0);
      AddSweep(s, 0, 0.9f, 1320, 1320, 0.7f, 0.003f, 0.4f, SineWave);
      AddSweep(s, 0, 0.9f, 2640, 2640, 0.2f, 0.003f, 0.25f, SineWave);
      break;
    case SoundKind::CourseFinish: {
      s.assign(Samples(3.0f), 0);
      const int notes[] = {67, 67, 67, 72};
      const float at[] = {0, 0.15f, 0.3f, 0.45f};
      // Three short notes, then one long note at 0.45 s, when the chord below starts.
      for (int i = 0; i < 4; ++i) AddSweep(s, at[i], i == 3 ? 1.8f : 0.14f, NoteHz(notes[i]), NoteHz(notes[i]), 0.45f, 0.005f, i == 3 ? 0.9f : 0.08f, SquareWave);
      for (int n : {60, 64, 67, 72}) AddSweep(s, 0.45f, 2.4f, NoteHz(n), NoteHz(n), 0.18f, 0.02f, 1.0f, TriWave);
      break;
    }
    case SoundKind::Engine: {
      // One second whose partials are whole hertz, so the loop joins without a click.
      s.assign(Samples(1.0f), 0);
      Noise rng(11);
      std::vector<float> raw(s.size()), rumble(s.size());
      for (float& v : raw) v = rng.Next();
      // Filter the noise round the loop twice, so its end meets its start.
      float lp = 0;
      // The second pass alone is recorded, so the filter state at the start carries on from the
      // end.
      for (size_t i = 0; i < s.size() * 2; ++i) {
        lp += (raw[i % s.size()] - lp) * 0.05f;
        if (i >= s.size()) rumble[i - s.size()] = lp;
      }
      for (size_t i = 0; i < s.size(); ++i) {
        float t = i / kRate;
        float v = 0.5f * Saw(70.0f * t) + 0.3f * Square(35.0f * t, 0.3f) + 0.2f * std::sin(kTau * 140.0f * t);
        // Tremolo at 10 Hz between 0.6 and 1.0 of full level.
        v *= 0.8f + 0.2f * std::sin(kTau * 10.0f * t);
        s[i] = v * 0.5f + rumble[i] * 0.8f;
      }
      break;
    }
    case SoundKind::KartCrash:
      s.assign(Samples(0.5f), 0);
      AddNoise(s, 0, 0.5f, 1.0f, 0.001f, 0.08f, 0.5f, 21);
      AddSweep(s, 0, 0.3f, 120, 50, 0.8f, 0.001f, 0.08f, SineWave);
      AddSweep(s, 0.02f, 0.2f, 900, 600, 0.2f, 0.001f, 0.04f, SquareWave);
      break;
    case SoundKind::Itembox: {
      s.assign(Samples(0.6f), 0);
      const int notes[] = {76, 79, 84, 88, 91};
      for (int i = 0; i < 5; ++i) AddSweep(s, i * 0.06f, 0.3f, NoteHz(notes[i]), NoteHz(notes[i]), 0.35f, 0.002f, 0.1f, SineWave);
      AddNoise(s, 0, 0.3f, 0.15f, 0.001f, 0.05f, 0.9f, 31);
      break;
    }
    case SoundKind::ItemShot:
      s.assign(Samples(0.35f), 0);
      AddNoise(s, 0, 0.35f, 0.8f, 0.05f, 0.1f, 0.25f, 41);
      AddSweep(s, 0, 0.3f, 600, 200, 0.4f, 0.01f, 0.1f, TriWave);
      break;
    case SoundKind::ItemDamage:
      s.assign(Samples(0.7f), 0);
      AddSweep(s, 0, 0.7f, 900, 150, 0.5f, 0.003f, 0.25f, SquareWave);
      AddSweep(s, 0, 0.7f, 930, 160, 0.3f, 0.003f, 0.25f, SquareWave);
      AddNoise(s, 0, 0.15f, 0.4f, 0.001f, 0.05f, 0.6f, 51);
      break;
    case SoundKind::Jump:
      s.assign(Samples(0.5f), 0);
      AddSweep(s, 0, 0.5f, 200, 900, 0.6f, 0.005f, 0.2f, SquareWave);
      break;
    case SoundKind::Ufo: {
      // Warble whose rates divide one second, looping cleanly.
      s.assign(Samples(1.0f), 0);
      double phase = 0;
      for (size_t i = 0; i < s.size(); ++i) {
        float t = i / kRate;
        // Frequency swings from 450 to 950 Hz six times a second. The swing sums to zero over the
        // second, so the phase ends after exactly 700 cycles.
        float f = 700 + 250 * std::sin(kTau * 6.0f * t);
        phase += f / kRate;
        s[i] = 0.5f * std::sin(kTau * float(phase)) + 0.15f * std::sin(kTau * 3.0f * float(phase));
      }
      break;
    }
    case SoundKind::Bakuhatu:
      s.assign(Samples(1.5f), 0);
      AddNoise(s, 0, 1.5f, 1.0f, 0.002f, 0.35f, 0.15f, 61);
      AddNoise(s, 0, 0.4f, 0.5f, 0.001f, 0.08f, 0.7f, 62);
      AddSweep(s, 0, 1.0f, 90, 30, 0.9f, 0.002f, 0.3f, SineWave);
      break;
    case SoundKind::IcicleCrack: {
      s.assign(Samples(0.7f), 0);
      Noise rng(71);
      for (int i = 0; i < 14; ++i) {
        // Onsets 0.04 s apart, each shifted by 0 to 0.02 s. The same generator also sets each
        // sweep's start pitch between 2200 and 3800 Hz.
        float at = i * 0.04f + (rng.Next() + 1) * 0.01f;
        AddNoise(s, at, 0.06f, 0.7f, 0.0005f, 0.01f, 0.95f, 72 + i);
        AddSweep(s, at, 0.08f, 3000 + 800 * rng.Next(), 2500, 0.25f, 0.0005f, 0.02f, SineWave);
      }
      break;
    }
    case SoundKind::Diamond:
      s.assign(Samples(1.2f), 0);
      for (int n : {88, 95, 100}) {
        AddSweep(s, 0, 1.2f, NoteHz(n), NoteHz(n), 0.35f, 0.002f, 0.4f, SineWave);
        // An inharmonic partial at 2.76 times each note.
        AddSweep(s, 0, 1.2f, NoteHz(n) * 2.76f, NoteHz(n) * 2.76f, 0.1f, 0.002f, 0.15f, SineWave);
      }
      AddSweep(s, 0.1f, 1.1f, NoteHz(100), NoteHz(100), 0.25f, 0.002f, 0.3f, SineWave);
      break;
    default:
      break;
  }
  // Peaks that leave room for everything a race plays at once (music, the engine, effects,
  // UFOs), since the mixer adds the voices as they are. The engine hums under the rest.
  RemoveDc(s, 1);
  float peak = kind == SoundKind::Engine     ? kEnginePeak
               : kind == SoundKind::Ufo      ? kUfoPeak
               : kind == SoundKind::KartCrash ? kCrashPeak
                                              : kEffectPeak;
  Normalize(s, peak);
  bool loops = kind == SoundKind::Engine || kind == SoundKind::Ufo;
  // Looping sounds skip the fade, which would leave a dip at the join.
  if (!loops) FadeEdges(s, 32, 256);
  return s;
}

// --- Music -------------------------------------------------------------------------------

struct Song {
  // Tempo in beats per minute; a bar is four beats.
  float bpm;
  int bars;
  int root;                   // MIDI note of the key
  std::vector<int> chords;    // scale degree offsets (semitones from the root) per bar, cycled
  std::vector<int> melody;    // per eighth note: semitones above root+12, -100 = rest, cycled
  bool drums;
  bool loops;
  float leadDuty;
};

void AddNote(std::vector<float>& st, double start, double dur, float hz, float amp, float pan, int wave,
             float decay) {
  // The note runs for dur plus three decay spans.
  int i0 = int(start * kRate), n = int((dur + decay * 3) * kRate);
  double phase = 0;
  // Pan goes from -1 to 1 and lowers only the far side: pan 0.4 gives l 0.6 and r 1.
  float l = 1 - std::max(0.0f, pan), r = 1 + std::min(0.0f, pan);
  for (int i = 0; i < n; ++i) {
    size_t idx = size_t(i0 + i);
    if (idx * 2 + 1 >= st.size()) break;
    float t = i / kRate;
    // 5 ms attack, then decay with time constant decay*4 while held. After dur the level falls
    // from where it stood, with a 30 ms time constant.
    float env = t < 0.005f ? t / 0.005f : (t < dur ? std::exp(-(t - 0.005f) / (decay * 4)) : std::exp(-(float(dur) - 0.005f) / (decay * 4)) * std::exp(-(t - float(dur)) / 0.03f));
    phase += hz / kRate;
    float p = float(phase - std::floor(phase));
    // Wave codes: 0 is a quarter-duty square, 1 a triangle, 2 a saw, any other a sine.
    float v = wave == 0 ? Square(p, 0.25f) * 0.5f : wave == 1 ? Triangle(p) : wave == 2 ? Saw(p) * 0.4f : std::sin(kTau * p);
    st[idx * 2] += v * amp * env * l;
    st[idx * 2 + 1] += v * amp * env * r;
  }
}

void AddDrum(std::vector<float>& st, double start, int kind, uint32_t seed) {
  int i0 = int(start * kRate);
  Noise rng(seed);
  // Kind 0 is a sine whose pitch falls from 150 toward 50 Hz. Kind 1 is low-passed noise plus a
  // 190 Hz tone. Other kinds are differenced noise, which keeps only high frequencies.
  int n = Samples(kind == 0 ? 0.25f : kind == 1 ? 0.2f : 0.05f);
  double phase = 0;
  float lp = 0;
  for (int i = 0; i < n; ++i) {
    size_t idx = size_t(i0 + i);
    if (idx * 2 + 1 >= st.size()) break;
    float t = i / kRate, v;
    if (kind == 0) {
      phase += (50 + 100 * std::exp(-t / 0.03f)) / kRate;
      v = std::sin(kTau * float(phase)) * std::exp(-t / 0.09f) * 0.8f;
    } else if (kind == 1) {
      lp += (rng.Next() - lp) * 0.6f;
      v = lp * std::exp(-t / 0.05f) * 0.45f + std::sin(kTau * 190 * t) * std::exp(-t / 0.03f) * 0.2f;
    } else {
      float x = rng.Next();
      v = (x - lp) * std::exp(-t / 0.012f) * 0.2f;
      lp = x;
    }
    st[idx * 2] += v;
    st[idx * 2 + 1] += v;
  }
}

std::vector<float> RenderSong(const Song& song) {
  const double beat = 60.0 / song.bpm;
  const double bar = beat * 4;
  const double length = bar * song.bars;
  // Extra room after the last bar for notes that ring on: 1 s when looping, else 2 s.
  const double tail = song.loops ? 1.0 : 2.0;
  // Stereo, interleaved left then right.
  std::vector<float> st(size_t((length + tail) * kRate) * 2, 0.0f);
  for (int b = 0; b < song.bars; ++b) {
    int chord = song.root + song.chords[size_t(b) % song.chords.size()];
    double t0 = b * bar;
    // Bass on every beat, root and fifth.
    for (int q = 0; q < 4; ++q)
      AddNote(st, t0 + q * beat, beat * 0.8, NoteHz(chord - 12 + (q % 2 ? 7 : 0)), 0.35f, 0, 1, 0.15f);
    // Pad: the triad held for the bar.
    bool minor = song.chords[size_t(b) % song.chords.size()] == 9 || song.chords[size_t(b) % song.chords.size()] == 2 ||
                 song.chords[size_t(b) % song.chords.size()] == 4;
    for (int iv : {0, minor ? 3 : 4, 7})
      AddNote(st, t0, bar * 0.95, NoteHz(chord + 12 + iv), 0.07f, iv == 0 ? -0.4f : 0.4f, 2, 0.5f);
    // Lead: eighth notes from the melody table.
    for (int e = 0; e < 8; ++e) {
      int m = song.melody[size_t(b * 8 + e) % song.melody.size()];
      if (m <= -100) continue;
      // Only whether leadDuty is above zero matters here: above zero picks the square wave,
      // otherwise the sine.
      AddNote(st, t0 + e * beat / 2, beat / 2 * 0.9, NoteHz(song.root + 12 + m), 0.22f, 0.1f, song.leadDuty > 0 ? 0 : 3, 0.12f);
    }
    if (song.drums)
      for (int e = 0; e < 8; ++e) {
        double t = t0 + e * beat / 2;
        // Kind 0 falls on eighths 0 and 4, kind 1 on 2 and 6, and kind 2 on every eighth; each hit
        // gets its own seed.
        if (e % 4 == 0) AddDrum(st, t, 0, uint32_t(b * 8 + e + 1));
        if (e % 4 == 2) AddDrum(st, t, 1, uint32_t(b * 8 + e + 101));
        AddDrum(st, t, 2, uint32_t(b * 8 + e + 201));
      }
  }
  size_t n = size_t(length * kRate) * 2;
  if (song.loops) {
    // Fold the tail over the start, so the end runs seamlessly into the beginning.
    for (size_t i = n; i < st.size(); ++i) st[i - n] += st[i];
    st.resize(n);
  } else {
    for (size_t i = 0; i < st.size(); ++i) {
      // i/2 is the frame index. Past the song's length the level ramps linearly to 0 over the
      // tail.
      double t = double(i / 2) / kRate;
      if (t > length) st[i] *= float(std::max(0.0, 1 - (t - length) / tail));
    }
  }
  RemoveDc(st, 2);
  // The decoder may overshoot the encoded peak a little.
  Normalize(st, kMusicPeak);
  return st;
}

Song SongFor(SoundKind kind) {
  const int R = -100;
  switch (kind) {
    case SoundKind::MusicTitle:
      // Fields in order: bpm, bars, root, chords, melody, drums, loops, leadDuty.
      return {132, 8, 60, {0, 5, 9, 7}, {7, R, 4, 7, 12, R, 11, 9, 7, R, 5, 4, 2, R, 4, R,
                                         9, R, 7, 9, 12, 14, 12, 9, 11, R, 7, R, 14, R, 12, R},
              true, true, 0.25f};
    case SoundKind::MusicSelect:
      return {112, 8, 65, {0, 9, 5, 7}, {4, R, 7, R, 9, 7, 4, R, 2, R, 4, R, 0, R, R, R,
                                         5, R, 9, R, 12, 9, 7, R, 7, 5, 4, 2, 4, R, R, R},
              true, true, 0.0f};
    case SoundKind::MusicCourse:
      return {150, 16, 57, {0, 0, 5, 7, 0, 0, 8, 10}, {0, 3, 7, 10, 12, 10, 7, 3, 5, 7, 8, 7, 5, 3, 2, 3,
                                                      0, R, 0, 3, 5, R, 7, R, 10, 8, 7, 5, 7, R, 12, R},
              true, true, 0.25f};
    default:  // credits
      return {96, 12, 62, {0, 7, 9, 5}, {12, R, 11, R, 9, R, 7, R, 5, R, 4, R, 2, R, 4, R,
                                         7, R, R, 9, 7, R, 4, R, 2, R, 0, R, R, R, R, R},
              false, false, 0.0f};
  }
}

}  // namespace

void GenerateSounds(FileSet* files) {
  for (const SoundFile& f : kSoundFiles) {
    // The file extension decides the format for effects only.
    bool mp3 = f.path.size() > 4 && f.path.compare(f.path.size() - 4, 4, ".mp3") == 0;
    bool music = f.kind == SoundKind::MusicTitle || f.kind == SoundKind::MusicSelect ||
                 f.kind == SoundKind::MusicCourse || f.kind == SoundKind::MusicCredits;
    if (music) {
      (*files)[f.path] = EncodeMp3(RenderSong(SongFor(f.kind)), 2, 128);
    } else {
      // Effects are mono and become a WAV file unless the path ends in .mp3.
      std::vector<float> s = MakeEffect(f.kind);
      (*files)[f.path] = mp3 ? EncodeMp3(s, 1, 96) : EncodeWav(s, 1);
    }
  }
}

}  // namespace datagen
