// Writes the seed corpus of the SMA fuzzer into the folder given as the one argument: a script
// using every action type, one with comments and damaged blocks, and the example script.
#include <string>

#include "sma_writer.h"

using fixtures::SmaAction;

// Builds three scripts in memory and writes them as all.sma, comments.sma and feux.sma into the
// folder the argument names. Two are described as SmaScript values, with their actors, sequences
// and lists of active and passive names, and WriteSmaFile lays them out; the one in between is
// passed as raw lines, so its damage reaches the file as typed. A failed write does not stop the
// later ones. The exit status is 2 when the argument count is wrong, 1 when a write failed and 0
// otherwise.
int main(int argc, char **argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const std::vector<SmaAction> actions = {
      {"", {"Mode : Loop"}, "AccelWheel", {"MaxWheel : 0.1"}},
      {"", {}, "Activate", {}},
      {"", {}, "ActorSetFlag", {"ActorName : Ogre", "NumFlag : 2", "Value : 1"}},
      {"", {}, "ActorTestFlag", {"NumFlag : 9"}},
      {"", {}, "Aground", {"Over : 0.5", "Smooth : 0"}},
      {"", {}, "Bounce", {"Counter : 2", "Grade : 0.5"}},
      {"", {}, "Bump", {"CrashSpeed : 0.4", "BumpBack : Yes"}},
      {"", {"Mode : PingPong"}, "Goto", {"EndPosition : 1, 2, 3", "Step3D : 0.5"}},
      {"", {}, "Goto", {"StartPosition : 0, 0, 0", "EndPosition : 0, 1.5, 0", "Delay : 250"}},
      {"", {}, "ListeningSeq", {"SeqName : S2", "Listening : 0", "ResetSeq : 1"}},
      {"", {}, "Passivate", {"Show : Yes"}},
      {"", {}, "PauseSeq", {"SeqName : S2"}},
      {"", {}, "PlaySeq", {"SeqName : S2"}},
      {"", {}, "PlaySound", {"Sound : absent.s8b", "Volume : 0.5"}},
      {"", {}, "PitchSound", {"Sound : absent.s8b"}},
      {"", {}, "PlaySound3D", {"Sound : absent.s8b", "Distance : -25"}},
      {"", {"StartCounter : 2", "Timing : 500, 30"}, "PlayVMD",
       {"TEXName : ecran", "VMDName : absent.vmd", "Cache : FullCache", "Distance : Always"}},
      {"", {}, "RandomStartSeq", {"Sequences : S2,S1"}},
      {"", {}, "RandomWait", {"MinDelay : 10", "MaxDelay : 5"}},
      {"", {}, "ResetSeq", {"SeqName : S2"}},
      {"", {}, "SendStimulus",
       {"StimulusValue : 400", "Distance : 15", "ActorsReceptor", "{", "Ogre", "Personne", "}"}},
      {"", {}, "SendStimulusSolo", {"ActorReceptor : Ogre", "StimulusValue : 401"}},
      {"", {}, "SetMaterialColors", {"MaterialName : Phare", "Diffuse : 0,255,0,255"}},
      {"", {}, "StartSeq", {"SeqName : S2"}},
      {"", {}, "StopSound", {}},
      {"", {}, "Strafe", {}, false},
      {"", {}, "Towards", {}, false},
      {"", {}, "Wait", {"Delay : 20"}},
      {"", {}, "WaitSeq", {"SeqName : S2", "WaitStatus : Play"}},
      {"", {}, "Warning", {"Message : Attention"}},
  };
  fixtures::SmaScript all;
  all.actors.push_back({"Lutin", "Lutin", {"InitPosition : 1, 0, 2", "Flag : 0, 1"}, {}});
  all.actors.push_back({"Ogre", "Ogre", {"InitRotation : 0, 90, 0"}, {}});
  // Action i gets a sequence of its own, S(i+1), and i % 2 deals the sequences out in turn:
  // AccelWheel at index 0 becomes S1 of Lutin, Activate at index 1 becomes S2 of Ogre. PlaySeq,
  // index 12, is thus in Lutin while the S2 it names belongs to Ogre.
  for (size_t i = 0; i < actions.size(); ++i) {
    const std::string name = "S" + std::to_string(i + 1);
    all.actors[i % 2].sequences.push_back(
        {name, {"LaunchStims : 400, 401", "ImmediateStart : 1", "Mode : Loop"}, {actions[i]}});
  }
  all.active = {"Lutin"};
  all.passive = {"Ogre"};
  bool ok = fixtures::WriteSmaFile(dir + "/all.sma", all);
  // The Actor block has one closing line too few, the type Sauter is unknown, and the ActiveActors
  // block is left open. The write stands left of && so that it runs even when ok is already false.
  ok = fixtures::WriteSmaFile(dir + "/comments.sma",
                              {"// comment", "/* block //", "Actor Lutin", "*/ Actor Ogre", "{",
                               "  Moveable : Ogre // cut", "  Moveable : Ogre",
                               "  ActionSequence S", "  {", "    Action", "    {",
                               "      ActionType Sauter", "      {", "      }", "  }", "}",
                               "ActiveActors", "{", "  Ogre"},
                              "SMA txt 1.00", fixtures::LineEnd::Lf) &&
       ok;
  fixtures::SmaScript feux;
  // The looped sequence sets flag 0 to 1, then waits 8000 before it comes round.
  feux.actors.push_back(
      {"Feu01",
       "Feu01",
       {},
       {{"Cycle",
         {"ImmediateStart : 1", "Mode : Loop"},
         {{"", {}, "ActorSetFlag", {"NumFlag : 0", "Value : 1"}},
          {"", {}, "Wait", {"Delay : 8000"}}}}}});
  feux.active = {"Feu01"};
  ok = fixtures::WriteSmaFile(dir + "/feux.sma", feux) && ok;
  return ok ? 0 : 1;
}
