// The game played headless on the generated world, for end-to-end tests: a play folder copied
// from the build's world, the launcher starting the game on it under the headless host with a
// stepped clock, an input script, the presented frames written as PNG files and the mixed
// sound captured; afterwards the frames, the sound and the INI and state files are read back.
//
//   WorldRun run;
//   ASSERT_TRUE(run.Prepare(m_Dir));     // a fresh folder of the test
//   run.Quit(500);                       // the door, then "Oui": the session ends
//   run.SetGeneral("Debug", "1");        // any key of Velmor.ini, VELMOR.C3D or VELMOR.PHO
//   ASSERT_EQ(run.Run(), 0) << run.m_Output;
//   WorldFrame last = run.Frame(run.FrameCount() - 1);
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

// The parts of a frame's 0x00RRGGBB colour, and whether two colours are alike.
inline int Red(uint32_t c) { return (int)(c >> 16 & 0xFF); }
inline int Green(uint32_t c) { return (int)(c >> 8 & 0xFF); }
inline int Blue(uint32_t c) { return (int)(c & 0xFF); }
inline bool Near(uint32_t a, uint32_t b, int tolerance = 16) {
  auto close = [tolerance](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
  return close(Red(a), Red(b)) && close(Green(a), Green(b)) && close(Blue(a), Blue(b));
}

// Input script lines of a click at (x, y) from `start` on: the move, the press a frame later and
// the release the frame after.
inline std::vector<std::string> ClickInput(int start, int x, int y, int stepMs = 10) {
  const std::string at = " " + std::to_string(x) + " " + std::to_string(y);
  return {std::to_string(start) + " move" + at, std::to_string(start + stepMs) + " down" + at,
          std::to_string(start + 2 * stepMs) + " up" + at};
}

// Input script lines that end the session the way the player does, from `start` on: a click on
// the cockpit's door (its quit button) and, ten frames later with the question up, one on its
// "Oui"; the session ends a frame or two after that (at 10 ms a frame, 0.13 s after start).
// Positions are those of the 640 x 480 display scaled by `scale` (the display's width / 640).
inline std::vector<std::string> QuitInput(int start, double scale = 1, int stepMs = 10) {
  std::vector<std::string> lines = ClickInput(start, (int)(566 * scale), (int)(440 * scale), stepMs);
  for (const std::string &line :
       ClickInput(start + 10 * stepMs, (int)(240 * scale), (int)(250 * scale), stepMs))
    lines.push_back(line);
  return lines;
}

// Starts the shell command in a process of its own; its process id (-1 when it cannot start).
inline pid_t StartShell(const std::string &command) {
  pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), (char *)nullptr);
    _exit(127);
  }
  return child;
}

struct WorldFrame {
  int m_Width = 0, m_Height = 0;
  std::vector<uint32_t> m_Pixels;  // 0x00RRGGBB, top row first; empty when unreadable
  // The pixel at (x, y); 0 outside the picture, and so everywhere in an unreadable frame.
  uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height ||
        m_Pixels.size() < size_t(m_Width) * size_t(m_Height))
      return 0;
    return m_Pixels[size_t(y) * size_t(m_Width) + size_t(x)];
  }
  // Distinct colours in the rectangle, counted up to `limit`.
  int Colours(int x0, int y0, int x1, int y1, int limit = 1000) const;
};

class WorldRun {
 public:
  // Options, set before Run.
  int m_Sessions = 1;
  int m_StepMs = 10;                // the clock's step per presented frame
  bool m_RealClock = false;         // the game's clock is real time; m_StepMs then only spaces
                                    // the events of Click and Quit
  int m_FrameEvery = 1;             // every n-th presented frame is written
  bool m_CaptureAudio = true;
  std::string m_Host = "headless";  // the platform's host: "sdl" shows the game in a real window
  int m_TimeoutSeconds = 120;       // of a plain build; sanitized builds allow several times more
  std::vector<std::string> m_Input;  // input script lines: "TIME EVENT ARGS"
  std::string m_SharedDir = "shared";  // the launcher's shared folder, in the play folder
  std::string m_Prefix;  // put before the launcher's command (fixtures::UnreadablePrefix)

  // Add to the input, at the run's clock step: ClickInput, a click at (x, y); QuitInput, the
  // door and "Oui".
  void Click(int start, int x, int y);
  void Quit(int start, double scale = 1);

  // Copies the generated world into dir (made when missing) and points its Velmor.ini at the
  // folder's own INI and shared folders. false when the world is missing or cannot be copied.
  bool Prepare(const std::string &dir);
  // Keys of the play folder's files, written before the run.
  void SetGeneral(const std::string &key, const std::string &value);  // Velmor.ini [General]
  void SetDisplay(const std::string &key, const std::string &value);  // ini/VELMOR.C3D [Config]
  void SetState(const std::string &key, const std::string &value);    // shared/VELMOR.PHO [DEV]

  // Runs the launcher with the game; the launcher's exit code (the game's), -1 when it could
  // not be run. The launcher's and the game's output is in m_Output.
  int Run();
  // The parts of Run, for a harness that runs the command itself and watches the game: the
  // input script written into the play folder, the shell command (output into run.out), and
  // the reading back of the output and the frames once it has ended.
  bool WriteInput() const;
  std::string Command() const;
  void Collect();

  // What the run left.
  size_t FrameCount() const { return m_Frames.size(); }
  WorldFrame Frame(size_t index) const;        // in presentation order
  // The index of the first frame from `from` on that passes the test; FrameCount() when none.
  template <class Test>
  size_t FirstFrame(size_t from, Test test) const {
    for (size_t i = from; i < FrameCount(); ++i)
      if (test(Frame(i))) return i;
    return FrameCount();
  }
  const std::string &FramePath(size_t index) const { return m_Frames[index]; }
  std::vector<int16_t> Audio() const;          // the captured mix, interleaved 16-bit samples
  int AudioChannels() const;                   // of the captured mix; 0 without capture
  std::string Read(const std::string &file, const std::string &section,
                   const std::string &key) const;  // a key of a file of the play folder
  std::string LastError() const { return Read("Velmor.ini", "General", "LastError"); }
  bool Says(const std::string &text) const { return m_Output.find(text) != std::string::npos; }

  // The shared state file as it stood each time it changed during the run, oldest first, each
  // also kept as the play folder's file StateVersion(i) for Read.
  size_t StateVersionCount() const { return m_StateVersions.size(); }
  static std::string StateVersion(size_t index) { return "state" + std::to_string(index) + ".PHO"; }

  std::string m_Dir;     // the play folder, ends without '/'
  std::string m_Output;  // launcher and game output of the last run
  std::vector<std::string> m_Frames;
  std::vector<std::string> m_StateVersions;

 private:
  void Write(const std::string &file, const std::string &section, const std::string &key,
             const std::string &value);
};
