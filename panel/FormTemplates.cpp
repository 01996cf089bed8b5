// Reading a form's DIALOGEX template from the program's resources.
#include "panel/Forms.h"

#include <algorithm>
#include <cstring>

#include "panel/FormsInternal.h"

namespace {

// ---------------------------------------------------------------- template reader

class TTemplateReader {
public:
    // Every read goes through Take, which checks it against the bytes left and throws
    // Exception("Damaged form template") rather than read past the resource. The position starts
    // at 0, so alignment is counted from the template's start.
    TTemplateReader(const uint8_t* Data, std::size_t Size) : FData(Data), FSize(Size) {}
    uint16_t Word() {
        uint16_t v;
        Take(&v, sizeof v);
        return v;
    }
    uint32_t DWord() {
        uint32_t v;
        Take(&v, sizeof v);
        return v;
    }
    // The word is read as signed, so 0xFFFF gives -1 and a coordinate can be negative.
    int Short() { return static_cast<int16_t>(Word()); }
    uint8_t Byte() {
        uint8_t v;
        Take(&v, sizeof v);
        return v;
    }
    std::wstring String() {
        std::wstring s;
        // Reads UTF-16 units up to the terminating zero. A string with no terminator ends in
        // Take's exception.
        for (uint16_t c; (c = Word()) != 0;) s.push_back(static_cast<wchar_t>(c));
        return s;
    }
    // A string, an ordinal (0xFFFF, then the number) or nothing (0).
    std::wstring StringOrOrdinal(uint16_t& Ordinal) {
        Ordinal = 0;
        // The position is saved so that, for a real string, its first character is read again by
        // String.
        const std::size_t at = FPos;
        const uint16_t first = Word();
        if (first == 0) return {};
        if (first == 0xFFFF) {
            Ordinal = Word();
            return {};
        }
        FPos = at;
        return String();
    }
    void Skip(std::size_t n) {
        // Written as n > FSize - FPos so that a large n cannot overflow FPos + n. FPos never
        // passes FSize, so the subtraction cannot wrap.
        if (n > FSize - FPos) throw Exception("Damaged form template");
        FPos += n;
    }
    // Items start on a 4-byte boundary of the template.
    void AlignDWord() { FPos = std::min(FSize, FPos + (4 - FPos % 4) % 4); }

private:
    void Take(void* Out, std::size_t n) {
        if (n > FSize - FPos) throw Exception("Damaged form template");
        std::memcpy(Out, FData + FPos, n);
        FPos += n;
    }
    const uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

// These are the ordinals a template uses for the system's control classes. Any other ordinal gives
// an empty name.
std::wstring PredefinedClass(uint16_t Ordinal) {
    switch (Ordinal) {
    case 0x80: return L"Button";
    case 0x81: return L"Edit";
    case 0x82: return L"Static";
    case 0x83: return L"ListBox";
    case 0x84: return L"ScrollBar";
    case 0x85: return L"ComboBox";
    default: return {};
    }
}

}  // namespace

TFormTemplate LoadFormTemplate(int TemplateId) {
    // A failure in the find, load or lock chain leaves data null and ends in one "not found"
    // exception.
    HRSRC res = FindResourceW(Instance(), MAKEINTRESOURCEW(TemplateId), reinterpret_cast<LPCWSTR>(RT_DIALOG));
    HGLOBAL mem = res ? LoadResource(Instance(), res) : nullptr;
    const void* data = mem ? LockResource(mem) : nullptr;
    if (!data) throw Exception("Form template " + std::to_string(TemplateId) + " not found");
    TTemplateReader r(static_cast<const uint8_t*>(data), SizeofResource(Instance(), res));
    TFormTemplate t;
    // A DIALOGEX header starts with version 1 and the signature 0xFFFF, so an old DIALOG template
    // is refused here.
    const uint16_t version = r.Word(), signature = r.Word();
    if (version != 1 || signature != 0xFFFF)
        throw Exception("Form template " + std::to_string(TemplateId) + " is no DIALOGEX");
    r.DWord();  // help identifier
    t.ExStyle = r.DWord();
    t.Style = r.DWord();
    // The control count comes before the coordinates but drives the item loop below.
    const uint16_t count = r.Word();
    t.X = r.Short();
    t.Y = r.Short();
    t.Width = r.Short();
    t.Height = r.Short();
    uint16_t ordinal;
    // The menu is read only to get past it. One ordinal variable serves every StringOrOrdinal
    // call, and a form class given as an ordinal leaves ClassName empty.
    r.StringOrOrdinal(ordinal);  // menu
    t.ClassName = r.StringOrOrdinal(ordinal);
    t.Title = r.String();
    if (t.Style & DS_SETFONT) {
        const int points = r.Word();
        const int weight = r.Word();
        t.Font.Italic = r.Byte() != 0;
        t.Font.Charset = r.Byte();
        t.Font.Name = r.String();
        // Points at 96 pixels per inch: the forms are not scaled.
        t.Font.Height = -MulDiv(points, 96, 72);
        // FW_SEMIBOLD is 600, so normal (400) is not bold and 600 and above are.
        t.Font.Bold = weight >= FW_SEMIBOLD;
    }
    for (uint16_t i = 0; i < count; ++i) {
        r.AlignDWord();
        TTemplateItem item;
        r.DWord();  // help identifier
        item.ExStyle = r.DWord();
        item.Style = r.DWord();
        item.X = r.Short();
        item.Y = r.Short();
        item.Width = r.Short();
        item.Height = r.Short();
        // In DIALOGEX an item's identifier is a DWORD that follows the size.
        item.Id = static_cast<int>(r.DWord());
        item.ClassName = r.StringOrOrdinal(ordinal);
        if (ordinal) item.ClassName = PredefinedClass(ordinal);
        // A title given as an ordinal leaves Title empty.
        item.Title = r.StringOrOrdinal(ordinal);
        // The creation data is a byte count followed by that many bytes, and it is skipped whole.
        r.Skip(r.Word());  // creation data
        t.Items.push_back(std::move(item));
    }
    return t;
}
