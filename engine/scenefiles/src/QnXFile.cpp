// DirectX X files: tokens of the text and binary forms, the data objects the engine uses, and
// the face groups of mesh builders.
#include "QnXFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "QnSceneFileData.h"

namespace {

// Frames and other objects nest a few levels in practice; deeper files are refused.
const int kMaxDepth = 128;

// The lexer reduces the text and binary forms to these kinds, so the parser works the same way for
// both. kEnd marks the end of the input and also a binary read that could not go on, so a parser
// waiting for anything else stops there with an error.
enum TokenKind { kEnd, kName, kNumber, kString, kGuid, kPunct };

// A default token is kEnd, which is why the lexer can return Token() to stop the parser.
struct Token {
  TokenKind kind = kEnd;
  // In the text form a number also keeps its spelling here, because an object's name may consist
  // of digits alone and Open then needs the characters.
  std::string text;  // names and strings
  // A double holds every 32-bit unsigned value exactly, so indices and counts pass through it
  // without loss.
  double number = 0;
  char punct = 0;    // { } , ; [ ] ( ) .
};

// Tokens of either form. Separators and punctuation are tokens; numbers of the binary lists
// come one token each.
class Lexer {
 public:
  // The bytes are not copied and must outlive the lexer. pos is where the tokens start, after the
  // 16-byte header. doubles affects the float lists of the binary form only.
  Lexer(const unsigned char *data, size_t size, size_t pos, bool binary, bool doubles)
      : m_Data(data), m_Size(size), m_Pos(pos), m_Binary(binary), m_Doubles(doubles) {}

  // Reads at most one token ahead and keeps it until Take. The reference points at that single
  // slot, so its contents change once the token has been taken and another is peeked.
  const Token &Peek() {
    if (!m_HasPeek) {
      m_Peek = m_Binary ? NextBinary() : NextText();
      m_HasPeek = true;
    }
    return m_Peek;
  }
  Token Take() {
    Peek();
    m_HasPeek = false;
    return m_Peek;
  }
  // Set when a binary read runs past the data or meets an unknown token id. Run checks it at the
  // end, since such a failure otherwise looks like a normal end of input.
  bool failed = false;

 private:
  // Signs, dots and digits belong to words, so names and numbers are scanned alike and told apart
  // afterwards. Bytes from 0x80 up are accepted so that names outside ASCII stay in one piece.
  static bool WordChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '+' || c == '.' || c >= 0x80;
  }

  Token NextText() {
    Token t;
    for (;;) {
      while (m_Pos < m_Size && (m_Data[m_Pos] <= ' ')) ++m_Pos;
      if (m_Pos >= m_Size) return t;
      unsigned char c = m_Data[m_Pos];
      // Both comment styles run to the end of the line. The loop then starts again, because more
      // blanks or another comment may follow.
      if (c == '#' || (c == '/' && m_Pos + 1 < m_Size && m_Data[m_Pos + 1] == '/')) {
        while (m_Pos < m_Size && m_Data[m_Pos] != '\n') ++m_Pos;
        continue;
      }
      break;
    }
    unsigned char c = m_Data[m_Pos];
    if (c == '"') {
      size_t start = ++m_Pos;
      while (m_Pos < m_Size && m_Data[m_Pos] != '"') ++m_Pos;
      t.kind = kString;
      t.text.assign((const char *)m_Data + start, m_Pos - start);
      // Steps over the closing quote. A string without one runs to the end of the data, where
      // there is nothing left to step over.
      if (m_Pos < m_Size) ++m_Pos;
      return t;
    }
    if (c == '<') {
      size_t start = ++m_Pos;
      while (m_Pos < m_Size && m_Data[m_Pos] != '>') ++m_Pos;
      t.kind = kGuid;
      t.text.assign((const char *)m_Data + start, m_Pos - start);
      if (m_Pos < m_Size) ++m_Pos;
      return t;
    }
    if (WordChar(c)) {
      size_t start = m_Pos;
      while (m_Pos < m_Size && WordChar(m_Data[m_Pos])) ++m_Pos;
      t.text.assign((const char *)m_Data + start, m_Pos - start);
      char *end = nullptr;
      t.number = strtod(t.text.c_str(), &end);
      // The whole word must convert and must start like a number: "1.5" is a number, "1a" is a
      // name because strtod stops at the a, and "inf" is a name because of its first letter.
      bool numeric = end != nullptr && *end == '\0' && !t.text.empty() &&
                     (isdigit((unsigned char)t.text[0]) || t.text[0] == '-' ||
                      t.text[0] == '+' || t.text[0] == '.');
      t.kind = numeric ? kNumber : kName;
      // A word such as "-inf" passes the test above, so it is turned into 0 here to keep
      // infinities and NaN out of the geometry.
      if (numeric && !std::isfinite(t.number)) t.number = 0;
      return t;
    }
    ++m_Pos;
    t.kind = kPunct;
    t.punct = (char)c;
    return t;
  }

  // Compares by subtraction so that a huge n from the file cannot overflow a sum of position and
  // length.
  bool Has(size_t n) const { return m_Pos <= m_Size && m_Size - m_Pos >= n; }
  // Binary values are stored low byte first: the bytes 0x0A 0x00 give 10, the id of '{'.
  uint32_t U16() {
    if (!Has(2)) return Fail();
    uint32_t v = (uint32_t)(m_Data[m_Pos] | (m_Data[m_Pos + 1] << 8));
    m_Pos += 2;
    return v;
  }
  uint32_t U32() {
    if (!Has(4)) return Fail();
    uint32_t v = (uint32_t)m_Data[m_Pos] | ((uint32_t)m_Data[m_Pos + 1] << 8) |
                 ((uint32_t)m_Data[m_Pos + 2] << 16) | ((uint32_t)m_Data[m_Pos + 3] << 24);
    m_Pos += 4;
    return v;
  }
  // Moves to the end of the data so that later reads with a length above zero fail too. The
  // returned 0 lets the readers write "return Fail()".
  uint32_t Fail() {
    failed = true;
    m_Pos = m_Size;
    return 0;
  }
  std::string Bytes(uint32_t n) {
    if (!Has(n)) {
      Fail();
      return std::string();
    }
    std::string s((const char *)m_Data + m_Pos, n);
    m_Pos += n;
    return s;
  }

  Token NextBinary() {
    Token t;
    // List values carry no token id of their own, so this must come before an id is read. A float
    // list with count 3 gives three number tokens over three calls.
    if (m_ListLeft > 0) {
      --m_ListLeft;
      t.kind = kNumber;
      if (m_ListFloats && m_Doubles) {
        if (!Has(8)) return Token();
        double d;
        memcpy(&d, m_Data + m_Pos, 8);
        m_Pos += 8;
        t.number = std::isfinite(d) ? d : 0;
      } else if (m_ListFloats) {
        uint32_t bits = U32();
        float f;
        memcpy(&f, &bits, 4);
        t.number = std::isfinite(f) ? f : 0;
      } else {
        t.number = U32();
      }
      return failed ? Token() : t;
    }
    if (!Has(2)) return t;
    uint32_t id = U16();
    switch (id) {
      case 1:  // name
        t.kind = kName;
        t.text = Bytes(U32());
        break;
      case 2:  // string and its terminator token
        t.kind = kString;
        t.text = Bytes(U32());
        // The terminator is read past without being looked at. The parser treats separators as
        // optional, so nothing is lost by dropping it.
        U16();
        break;
      case 3:  // integer
        t.kind = kNumber;
        t.number = U32();
        break;
      case 5:  // GUID
        t.kind = kGuid;
        Bytes(16);
        break;
      case 6:  // integer list
      case 7:  // float list
        m_ListLeft = U32();
        m_ListFloats = id == 7;
        // A value takes at least four bytes, so a count above the file size must be wrong and is
        // refused before any value is read.
        if (m_ListLeft > m_Size) return Fail(), Token();  // cannot hold that many values
        // Gives the first value of the list, or whatever token follows when the list is empty.
        return NextBinary();
      case 10: t.kind = kPunct; t.punct = '{'; break;
      case 11: t.kind = kPunct; t.punct = '}'; break;
      case 12: t.kind = kPunct; t.punct = '('; break;
      case 13: t.kind = kPunct; t.punct = ')'; break;
      case 14: t.kind = kPunct; t.punct = '['; break;
      case 15: t.kind = kPunct; t.punct = ']'; break;
      case 16: t.kind = kPunct; t.punct = '<'; break;
      case 17: t.kind = kPunct; t.punct = '>'; break;
      case 18: t.kind = kPunct; t.punct = '.'; break;
      case 19: t.kind = kPunct; t.punct = ','; break;
      case 20: t.kind = kPunct; t.punct = ';'; break;
      case 31: t.kind = kName; t.text = "template"; break;
      default:
        // The keywords need no telling apart because template definitions are skipped whole; they
        // only have to be valid tokens.
        if (id >= 40 && id <= 53) {  // type keywords of template definitions
          t.kind = kName;
          t.text = "type";
        } else {
          Fail();
          return Token();
        }
    }
    return failed ? Token() : t;
  }

  const unsigned char *m_Data;
  size_t m_Size;
  size_t m_Pos;
  bool m_Binary;
  bool m_Doubles;
  bool m_HasPeek = false;
  Token m_Peek;
  uint32_t m_ListLeft = 0;
  bool m_ListFloats = false;
};

// A recursive descent parser that writes its results straight into the loader. Each reading method
// returns false on failure and its callers pass that up at once, so the error code is kept in
// m_Error and not in the return values.
class Parser {
 public:
  Parser(Lexer &lex, QnXLoader &loader) : m_Lex(lex), m_Loader(loader) {}

  int Run() {
    for (;;) {
      const Token &t = m_Lex.Peek();
      if (t.kind == kEnd) break;
      // Stray separators between top-level objects are accepted.
      if (t.kind == kPunct && (t.punct == ';' || t.punct == ',')) {
        m_Lex.Take();
        continue;
      }
      if (t.kind != kName) return QNXERR_BADFILE;
      if (!TopObject()) return m_Error != 0 ? m_Error : QNXERR_BADFILE;
    }
    return m_Lex.failed ? QNXERR_BADFILE : 0;
  }

 private:
  bool Fail(int code = QNXERR_BADFILE) {
    // The first error wins. QNXERR_TOODEEP would otherwise be replaced by the general code on the
    // way out.
    if (m_Error == 0) m_Error = code;
    return false;
  }

  bool IsPunct(char c) {
    const Token &t = m_Lex.Peek();
    return t.kind == kPunct && t.punct == c;
  }
  bool Expect(char c) {
    if (!IsPunct(c)) return Fail();
    m_Lex.Take();
    return true;
  }
  void SkipSeparators() {
    while (IsPunct(',') || IsPunct(';')) m_Lex.Take();
  }
  // Separators before the number are skipped in any amount, so "1;2;;3", "1,2,3" and a binary list
  // without separators all read the same way.
  bool Number(double *out) {
    SkipSeparators();
    const Token &t = m_Lex.Peek();
    if (t.kind != kNumber) return Fail();
    *out = t.number;
    m_Lex.Take();
    return true;
  }
  bool Float(float *out) {
    double d;
    if (!Number(&d)) return false;
    *out = (float)d;
    return true;
  }
  bool Count(unsigned *out) {
    double d;
    if (!Number(&d)) return false;
    // The range is checked while the value is still a double, because converting a negative or too
    // large one to unsigned is undefined. A fraction is cut off: 2.7 gives 2.
    if (d < 0 || d > 4294967295.0) return Fail();
    *out = (unsigned)d;
    return true;
  }
  bool String(std::string *out) {
    SkipSeparators();
    const Token &t = m_Lex.Peek();
    if (t.kind != kString) return Fail();
    *out = t.text;
    m_Lex.Take();
    return true;
  }

  // Header of a data object: identifier, optional name, '{', optional GUID.
  bool Open(std::string *name) {
    name->clear();
    if (m_Lex.Peek().kind == kName || m_Lex.Peek().kind == kNumber) *name = m_Lex.Take().text;
    if (!Expect('{')) return false;
    if (m_Lex.Peek().kind == kGuid) m_Lex.Take();
    return true;
  }

  // Skips to the brace closing an object already opened.
  bool SkipBody() {
    // Starts at 1 because the opening brace has already been taken. Braces inside quoted strings
    // arrive as string tokens and do not count.
    int level = 1;
    while (level > 0) {
      Token t = m_Lex.Take();
      if (t.kind == kEnd) return Fail();
      if (t.kind == kPunct && t.punct == '{') ++level;
      if (t.kind == kPunct && t.punct == '}') --level;
    }
    return true;
  }
  bool SkipObject() {
    std::string name;
    return Open(&name) && SkipBody();
  }

  // A reference "{ name }" or "{ name <guid> }"; the brace is the next token.
  bool Reference(std::string *name) {
    // Takes the opening brace, which Members has only peeked at.
    m_Lex.Take();
    name->clear();
    if (m_Lex.Peek().kind == kName || m_Lex.Peek().kind == kNumber) *name = m_Lex.Take().text;
    if (m_Lex.Peek().kind == kGuid) m_Lex.Take();
    return Expect('}');
  }

  bool TopObject() {
    std::string id = m_Lex.Take().text;
    // A template has the same outline as a data object, a name and a braced body with a GUID, so
    // the ordinary skip works for it.
    if (id == "template") return SkipObject();
    if (id == "Frame") {
      int f;
      if (!ReadFrame(-1, 0, &f)) return false;
      m_Loader.topFrames.push_back(f);
      return true;
    }
    if (id == "Mesh") {
      int m;
      if (!ReadMesh(&m)) return false;
      m_Loader.topMeshBuilders.push_back(m);
      return true;
    }
    if (id == "Material") {
      QnXMaterial material;
      if (!ReadMaterial(&material)) return false;
      // Kept by value for material lists further down the file, which refer to it by name.
      m_Materials.push_back(material);
      return true;
    }
    if (id == "AnimationSet") return ReadAnimationSet();
    return SkipObject();  // Header and every object the engine does not use
  }

  // The members of an object already opened, up to its closing brace: each reference goes to
  // onReference (name), each nested object to onObject (identifier), which reads or skips it.
  template <typename OnObject, typename OnReference>
  bool Members(OnObject onObject, OnReference onReference) {
    for (;;) {
      SkipSeparators();
      if (IsPunct('}')) {
        m_Lex.Take();
        return true;
      }
      // At this level a bare brace can only start a reference, since a nested object begins with
      // its identifier.
      if (IsPunct('{')) {
        std::string name;
        if (!Reference(&name)) return false;
        onReference(name);
        continue;
      }
      if (m_Lex.Peek().kind != kName) return Fail();
      if (!onObject(m_Lex.Take().text)) return false;
    }
  }
  // The rest of an object whose data has been read: its members are not used.
  bool Close() {
    // Members accepts names, braces and separators only, so a number left over after the expected
    // data makes the object fail.
    return Members([this](const std::string &) { return SkipObject(); },
                   [](const std::string &) {});
  }

  // Reads a frame and, by recursion, the frames inside it. parent is -1 for a top frame. The frame
  // is added before its children, so a parent's index is always lower than theirs.
  bool ReadFrame(int parent, int depth, int *index) {
    // Top frames have depth 0, so depth 128 is still read and 129 is refused. The limit bounds the
    // recursion here and in code that later walks the tree.
    if (depth > kMaxDepth) return Fail(QNXERR_TOODEEP);
    std::string name;
    if (!Open(&name)) return false;
    const int self = (int)m_Loader.frames.size();
    m_Loader.frames.emplace_back();
    m_Loader.frames[(size_t)self].name = QnSceneFileCut(name, QNX_NAME_CAPACITY);
    m_Loader.frames[(size_t)self].parent = parent;
    if (parent >= 0) m_Loader.frames[(size_t)parent].children.push_back(self);
    *index = self;
    // The frames array grows while children are read: the frame is found by index each time.
    auto frame = [this, self]() -> QnXFrame & { return m_Loader.frames[(size_t)self]; };
    return Members(
        [&](const std::string &id) {
          if (id == "FrameTransformMatrix") {
            std::string unused;
            float m[16];
            if (!Open(&unused)) return false;
            for (float &v : m)
              if (!Float(&v)) return false;
            // The matrix is copied only when all 16 values have been read. A frame without this
            // object keeps the transform it was created with.
            memcpy(frame().transform, m, sizeof(m));
            return Close();
          }
          if (id == "Frame") {
            int child;
            return ReadFrame(self, depth + 1, &child);
          }
          if (id == "Mesh") {
            int mesh;
            if (!ReadMesh(&mesh)) return false;
            frame().visuals.push_back(mesh);
            return true;
          }
          return SkipObject();
        },
        [&](const std::string &ref) {
          // Finds only meshes that were completed earlier in the file. A name that matches none is
          // passed over without an error.
          int mesh = FindMesh(ref);
          if (mesh >= 0) frame().visuals.push_back(mesh);
        });
  }

  // Returns the first match. An empty name never matches, otherwise a nameless reference would
  // pick up the first unnamed mesh.
  int FindMesh(const std::string &name) const {
    for (size_t i = 0; i < m_Loader.meshBuilders.size(); ++i)
      if (!name.empty() && m_Loader.meshBuilders[i].name == name) return (int)i;
    return -1;
  }

  // count, then count faces of (n, n indices).
  bool FaceList(std::vector<std::vector<unsigned>> *faces) {
    unsigned count;
    if (!Count(&count)) return false;
    for (unsigned i = 0; i < count; ++i) {
      unsigned n;
      if (!Count(&n)) return false;
      // Grows value by value and reserves nothing from the count, so a false count ends at the
      // first missing number and not in a huge allocation.
      std::vector<unsigned> face;
      for (unsigned k = 0; k < n; ++k) {
        unsigned index;
        if (!Count(&index)) return false;
        face.push_back(index);
      }
      faces->push_back(std::move(face));
    }
    return true;
  }

  bool Floats(unsigned count, unsigned per, std::vector<float> *out) {
    for (unsigned i = 0; i < count; ++i)
      for (unsigned k = 0; k < per; ++k) {
        float f;
        if (!Float(&f)) return false;
        out->push_back(f);
      }
    return true;
  }

  bool ReadMesh(int *index) {
    std::string name;
    if (!Open(&name)) return false;
    // Built locally and added to the loader only when the closing brace has been reached, so a
    // failed mesh leaves no half-filled builder behind.
    QnXMeshBuilder b;
    b.name = QnSceneFileCut(name, QNX_NAME_CAPACITY);
    unsigned count;
    // Positions and faces are plain data that must come first and in this order; everything after
    // them is an optional member.
    if (!Count(&count) || !Floats(count, 3, &b.positions) || !FaceList(&b.faces)) return false;
    bool ok = Members(
        [&](const std::string &id) {
          std::string unused;
          if (id == "MeshNormals")
            return Open(&unused) && Count(&count) && Floats(count, 3, &b.normals) &&
                   FaceList(&b.normalFaces) && Close();
          if (id == "MeshTextureCoords")
            return Open(&unused) && Count(&count) && Floats(count, 2, &b.texCoords) && Close();
          if (id == "MeshVertexColors") return ReadVertexColors(&b);
          if (id == "MeshMaterialList") return ReadMaterialList(&b);
          return SkipObject();
        },
        [](const std::string &) {});
    if (!ok) return false;
    *index = (int)m_Loader.meshBuilders.size();
    m_Loader.meshBuilders.push_back(std::move(b));
    return true;
  }

  bool ReadVertexColors(QnXMeshBuilder *b) {
    std::string unused;
    unsigned count;
    if (!Open(&unused) || !Count(&count)) return false;
    // Positions that the file gives no colour stay opaque white. The size is known here because
    // the positions are read before the members.
    b->vertexColors.assign(b->positions.size() / 3, 0xFFFFFFFFu);
    for (unsigned i = 0; i < count; ++i) {
      unsigned v;
      float c[4];
      if (!Count(&v) || !Float(&c[0]) || !Float(&c[1]) || !Float(&c[2]) || !Float(&c[3]))
        return false;
      // An index beyond the positions is ignored, while its colour values have still been
      // consumed.
      if (v < b->vertexColors.size()) b->vertexColors[v] = QnSceneFileColor(c);
    }
    return Close();
  }

  bool ReadMaterialList(QnXMeshBuilder *b) {
    std::string unused;
    unsigned materials, count;
    // The number of materials is read only to get past it; the list takes its size from the
    // materials that follow.
    if (!Open(&unused) || !Count(&materials) || !Count(&count)) return false;
    for (unsigned i = 0; i < count; ++i) {
      unsigned m;
      if (!Count(&m)) return false;
      // Stored unchecked, as the materials have not been read yet. CreateMesh tests the index
      // against the final list.
      b->faceMaterials.push_back(m);
    }
    return Members(
        [&](const std::string &id) {
          if (id != "Material") return SkipObject();
          QnXMaterial m;
          if (!ReadMaterial(&m)) return false;
          b->materials.push_back(m);
          return true;
        },
        [&](const std::string &ref) {
          for (const QnXMaterial &m : m_Materials) {
            if (m.name == ref) {
              // Copied, so the builder does not depend on the parser, which is gone after loading.
              b->materials.push_back(m);
              break;
            }
          }
        });
  }

  // The values have no labels in the file, so the order of these reads is the format: face colour,
  // power, specular, emissive.
  bool ReadMaterial(QnXMaterial *m) {
    if (!Open(&m->name)) return false;
    for (float &f : m->faceColor)
      if (!Float(&f)) return false;
    if (!Float(&m->power)) return false;
    for (float &f : m->specular)
      if (!Float(&f)) return false;
    for (float &f : m->emissive)
      if (!Float(&f)) return false;
    return Members(
        [&](const std::string &id) {
          if (id != "TextureFilename" && id != "TextureFileName") return SkipObject();
          std::string unused, file;
          if (!Open(&unused) || !String(&file) || !Close()) return false;
          m->texture = QnSceneFileCut(file, QNX_PATH_CAPACITY);
          return true;
        },
        [](const std::string &) {});
  }

  bool ReadAnimationSet() {
    QnXAnimationSet set;
    if (!Open(&set.name)) return false;
    bool ok = Members(
        [&](const std::string &id) {
          if (id != "Animation") return SkipObject();
          QnXAnimation a;
          if (!ReadAnimation(&a)) return false;
          set.animations.push_back(std::move(a));
          return true;
        },
        [](const std::string &) {});
    if (ok) m_Loader.animationSets.push_back(std::move(set));
    return ok;
  }

  bool ReadAnimation(QnXAnimation *a) {
    std::string unused;
    if (!Open(&unused)) return false;
    return Members(
        [&](const std::string &id) {
          if (id != "AnimationKey") return SkipObject();
          QnXAnimationKey key;
          unsigned type, count;
          if (!Open(&unused) || !Count(&type) || !Count(&count)) return false;
          key.type = (int)type;
          double best = 0;
          for (unsigned i = 0; i < count; ++i) {
            double time;
            unsigned n;
            std::vector<float> values;
            if (!Number(&time) || !Count(&n) || !Floats(n, 1, &values)) return false;
            // Only the earliest key is kept, whatever the order in the file. With times 10, 0, 5
            // the first is taken, replaced at 0, and 5 is then dropped.
            if (i == 0 || time < best) {
              best = time;
              key.values = std::move(values);
            }
          }
          if (!Close()) return false;
          a->keys.push_back(std::move(key));
          return true;
        },
        [&](const std::string &ref) { a->frameName = ref; });
  }

  Lexer &m_Lex;
  QnXLoader &m_Loader;
  std::vector<QnXMaterial> m_Materials;  // top-level materials, for references
  int m_Error = 0;
};

// Scales the vector to length 1 in place. A zero vector is left as it is, which avoids a division
// by zero.
void Normalise(float *n) {
  float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length > 0)
    for (int k = 0; k < 3; ++k) n[k] /= length;
}

}  // namespace

// Checks the 16-byte header and then parses the rest. Bytes 0 to 5 are the signature, 8 to 11 the
// form and 12 to 15 the float size. Earlier contents are cleared first, so a loader can be used
// again. After an error the arrays may hold what was read up to that point, so use them only when
// the result is 0.
int QnXLoader::Load(const unsigned char *data, size_t size) {
  frames.clear();
  meshBuilders.clear();
  topFrames.clear();
  topMeshBuilders.clear();
  animationSets.clear();
  // The size test must come first, since the later comparisons read up to byte 15.
  if (data == nullptr || size < 16 || memcmp(data, "xof 03", 6) != 0) return QNXERR_NOTXFILE;
  if (memcmp(data + 8, "tzip", 4) == 0 || memcmp(data + 8, "bzip", 4) == 0)
    return QNXERR_COMPRESSED;
  bool binary;
  if (memcmp(data + 8, "txt ", 4) == 0)
    binary = false;
  else if (memcmp(data + 8, "bin ", 4) == 0)
    binary = true;
  else
    return QNXERR_NOTXFILE;
  bool doubles = memcmp(data + 12, "0064", 4) == 0;
  if (!doubles && memcmp(data + 12, "0032", 4) != 0) return QNXERR_NOTXFILE;
  Lexer lex(data, size, 16, binary, doubles);
  Parser parser(lex, *this);
  return parser.Run();
}

int QnXLoader::LoadFile(const char *fileName) {
  std::vector<unsigned char> data;
  if (!QnSceneFileRead(fileName, &data)) return QNXERR_NOFILE;
  return Load(data.data(), data.size());
}

// Poses the frames by the earliest key of each animation, overwriting the transforms read from the
// file. It belongs after a successful Load and before the frames are turned into moveables.
void QnXLoader::SetAnimationTime0() {
  for (const QnXAnimationSet &set : animationSets) {
    for (const QnXAnimation &a : set.animations) {
      QnXFrame *frame = nullptr;
      // The search does not stop at the first hit, so among frames with the same name the last one
      // is animated.
      for (QnXFrame &f : frames)
        if (!a.frameName.empty() && f.name == a.frameName) frame = &f;
      if (frame == nullptr) continue;
      float *m = frame->transform;
      float scale[3] = {1, 1, 1};
      const float *rotation = nullptr;
      for (const QnXAnimationKey &k : a.keys) {
        // The length tests guard the copies, as the number of values in a key comes from the file.
        // A key that is too short has no effect.
        if (k.type == 4 && k.values.size() >= 16) memcpy(m, k.values.data(), 16 * sizeof(float));
        if (k.type == 1 && k.values.size() >= 3) memcpy(scale, k.values.data(), sizeof(scale));
        // Only remembered here, because a scale key may come later in the list and both go into
        // the same nine matrix cells.
        if (k.type == 0 && k.values.size() >= 4) rotation = k.values.data();
        if (k.type == 2 && k.values.size() >= 3) memcpy(m + 12, k.values.data(), 3 * sizeof(float));
      }
      if (rotation != nullptr) {
        float w = rotation[0], x = rotation[1], y = rotation[2], z = rotation[3];
        // The quaternion is stored w first and is taken to have length 1. For (1, 0, 0, 0) this
        // gives the identity, and with scale (2, 1, 1) the first row becomes 2, 0, 0. The position
        // in m[12] to m[14] is not touched.
        float r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w),
                      2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                      2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)};
        for (int row = 0; row < 3; ++row)
          for (int col = 0; col < 3; ++col) m[row * 4 + col] = r[row * 3 + col] * scale[row];
      }
    }
  }
}

// Splits the mesh into one group per material, in the order the faces first use them, and gives
// each group its own vertex list. Faces with fewer than three corners or with an index out of
// range are left out. The result is false when no face remains.
bool QnXMeshBuilder::CreateMesh(std::vector<QnXGroup> *groups) const {
  groups->clear();
  const size_t vertexCount = positions.size() / 3;
  const size_t normalCount = normals.size() / 3;
  // The normal faces run parallel to the faces, entry by entry, so they are used only when both
  // lists have the same length.
  const bool haveNormals = normalFaces.size() == faces.size() && normalCount > 0;
  // Without normals in the file, each position gets the mean of its faces' normals.
  std::vector<float> smooth;
  if (!haveNormals) {
    smooth.assign(vertexCount * 3, 0.0f);
    for (const std::vector<unsigned> &f : faces) {
      bool inside = f.size() >= 3;
      // Every corner is checked before any position is read, since the indices come straight from
      // the file.
      for (unsigned i : f) inside = inside && i < vertexCount;
      if (!inside) continue;
      const float *p0 = &positions[f[0] * 3], *p1 = &positions[f[1] * 3],
                  *p2 = &positions[f[2] * 3];
      float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
      float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
      // The cross product of two edges at the first corner: edges (1, 0, 0) and (0, 1, 0) give (0,
      // 0, 1). Larger polygons are judged by their first three corners.
      float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                    e1[0] * e2[1] - e1[1] * e2[0]};
      // Made unit length before it is added, so a large face weighs no more than a small one in
      // the mean.
      Normalise(n);
      for (unsigned i : f)
        for (int k = 0; k < 3; ++k) smooth[i * 3 + k] += n[k];
    }
    for (size_t v = 0; v < vertexCount; ++v) Normalise(&smooth[v * 3]);
  }

  std::map<unsigned, size_t> groupOf;  // material index (or ~0u) -> group
  // For each group, maps a pair of position index and normal index to the vertex made for it, so
  // corners that share both share a vertex.
  std::vector<std::map<std::pair<unsigned, unsigned>, unsigned>> vertexOf;
  std::vector<std::vector<const std::vector<unsigned> *>> groupFaces;
  std::vector<std::vector<std::vector<unsigned>>> groupIndices;
  for (size_t f = 0; f < faces.size(); ++f) {
    const std::vector<unsigned> &face = faces[f];
    if (face.size() < 3) continue;
    bool inside = true;
    for (size_t k = 0; k < face.size(); ++k) {
      inside = inside && face[k] < vertexCount;
      if (haveNormals)
        inside = inside && normalFaces[f].size() == face.size() && normalFaces[f][k] < normalCount;
    }
    if (!inside) continue;
    // A missing or invalid material index puts the face in the common group for ~0u, which keeps
    // the defaults of QnXGroup.
    unsigned material = f < faceMaterials.size() && faceMaterials[f] < materials.size()
                            ? faceMaterials[f]
                            : ~0u;
    auto found = groupOf.find(material);
    size_t g;
    if (found == groupOf.end()) {
      g = groups->size();
      groupOf[material] = g;
      groups->emplace_back();
      vertexOf.emplace_back();
      groupIndices.emplace_back();
      QnXGroup &group = groups->back();
      if (material != ~0u) {
        const QnXMaterial &m = materials[material];
        group.material = (int)material;
        group.color = QnSceneFileColor(m.faceColor);
        group.texture = m.texture;
      }
    } else {
      g = found->second;
    }
    // Looked up only now because adding a group may move the array.
    QnXGroup &group = (*groups)[g];
    std::vector<unsigned> indices;
    for (size_t k = 0; k < face.size(); ++k) {
      // Without file normals the position index stands in for the normal index, giving one vertex
      // per position. With them, a cube of 8 positions and 6 flat normals in one material gives 24
      // vertices.
      unsigned n = haveNormals ? normalFaces[f][k] : face[k];
      auto key = std::make_pair(face[k], n);
      auto v = vertexOf[g].find(key);
      if (v == vertexOf[g].end()) {
        QnXGroupVertex gv;
        const float *src = haveNormals ? &normals[n * 3] : &smooth[face[k] * 3];
        for (int c = 0; c < 3; ++c) {
          gv.position[c] = positions[face[k] * 3 + c];
          gv.normal[c] = src[c];
        }
        // Texture coordinates go by position, two floats each. Both fall back to 0 unless the
        // whole pair is present.
        gv.u = face[k] * 2 + 1 < texCoords.size() ? texCoords[face[k] * 2] : 0.0f;
        gv.v = face[k] * 2 + 1 < texCoords.size() ? texCoords[face[k] * 2 + 1] : 0.0f;
        gv.color = face[k] < vertexColors.size() ? vertexColors[face[k]] : 0xFFFFFFFFu;
        // The size is taken before the vertex is appended, so it is the index the new vertex will
        // have.
        v = vertexOf[g].emplace(key, (unsigned)group.vertices.size()).first;
        group.vertices.push_back(gv);
      }
      indices.push_back(v->second);
    }
    groupIndices[g].push_back(std::move(indices));
  }
  for (size_t g = 0; g < groups->size(); ++g) {
    QnXGroup &group = (*groups)[g];
    // Element 0 exists because a group is created only for a face that has passed the checks and
    // is then stored in it.
    size_t n = groupIndices[g][0].size();
    bool fixed = n == 3 || n == 4;
    for (const std::vector<unsigned> &face : groupIndices[g]) fixed = fixed && face.size() == n;
    // 3 or 4 means that all faces of the group have that many corners. 0 means mixed or larger
    // polygons, and readers must then expect a count before each face.
    group.vertexPerFace = fixed ? (int)n : 0;
    group.faceCount = (int)groupIndices[g].size();
    for (const std::vector<unsigned> &face : groupIndices[g]) {
      // A triangle and a quad in one group give 3, a, b, c, 4, d, e, f, g, while two triangles
      // give just their six indices.
      if (!fixed) group.faceData.push_back((unsigned)face.size());
      group.faceData.insert(group.faceData.end(), face.begin(), face.end());
    }
  }
  return !groups->empty();
}
