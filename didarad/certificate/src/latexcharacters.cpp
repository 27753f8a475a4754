/*
 * Gives the LaTeX source text for a single UTF-16 code unit, by a binary search in a constant
 * table sorted by character. The compiler checks the order of the table, so an entry in the wrong
 * place stops the build. The table begins at U+0100: ASCII and Latin-1 characters get the same
 * null answer as any other character it lacks, and the caller has to deal with them. Nothing is
 * allocated or changed, so calls need no order and may come from several threads at once.
 */
#include "didarad/certificate/src/latexcharacters.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace didarad::certificate {

namespace {

// One row of the table. Several characters may share a text, as U+2012 and U+2013 both give
// \textendash, so the way back from text to character is not unique.
struct Character
{
    // The search key, a single code unit. A character beyond U+FFFF comes as two surrogates,
    // neither of which has a row.
    char16_t character;
    // Read as Latin-1 up to the terminating zero, so a byte such as \xA0 is one character, the
    // no-break space; UTF-8 here would come out as several wrong ones. A command that ends in a
    // letter has no terminator of its own: \l set directly before an a would be read as \la.
    const char* latex;
};

// In the order of the characters. Letters the fonts lack (kra, L with a middle dot, n after an
// apostrophe, T with a stroke, long s, eng, j under a circumflex) are made by the class.
constexpr Character Characters[] = {
    {u'\u0100', R"(\=A)"},          {u'\u0101', R"(\=a)"},        {u'\u0102', R"(\u{A})"},       {u'\u0103', R"(\u{a})"},
    {u'\u0104', R"(\k{A})"},        {u'\u0105', R"(\k{a})"},      {u'\u0106', R"(\'C)"},         {u'\u0107', R"(\'c)"},
    {u'\u0108', R"(\^C)"},          {u'\u0109', R"(\^c)"},        {u'\u010A', R"(\.C)"},         {u'\u010B', R"(\.c)"},
    {u'\u010C', R"(\v{C})"},        {u'\u010D', R"(\v{c})"},      {u'\u010E', R"(\v{D})"},       {u'\u010F', R"(\v{d})"},
    {u'\u0110', R"(\DJ)"},          {u'\u0111', R"(\dj)"},        {u'\u0112', R"(\=E)"},         {u'\u0113', R"(\=e)"},
    {u'\u0114', R"(\u{E})"},        {u'\u0115', R"(\u{e})"},      {u'\u0116', R"(\.E)"},         {u'\u0117', R"(\.e)"},
    {u'\u0118', R"(\k{E})"},        {u'\u0119', R"(\k{e})"},      {u'\u011A', R"(\v{E})"},       {u'\u011B', R"(\v{e})"},
    {u'\u011C', R"(\^G)"},          {u'\u011D', R"(\^g)"},        {u'\u011E', R"(\u{G})"},       {u'\u011F', R"(\u{g})"},
    {u'\u0120', R"(\.G)"},          {u'\u0121', R"(\.g)"},        {u'\u0122', R"(\c{G})"},       {u'\u0123', R"(\c{g})"},
    {u'\u0124', R"(\^H)"},          {u'\u0125', R"(\^h)"},        {u'\u0126', R"(\Hwithstroke)"}, {u'\u0127', R"(\hwithstroke)"},
    {u'\u0128', R"(\~I)"},          {u'\u0129', R"(\~\i)"},       {u'\u012A', R"(\=I)"},         {u'\u012B', R"(\=\i)"},
    {u'\u012C', R"(\u{I})"},        {u'\u012D', R"(\u{\i})"},     {u'\u012E', R"(\k{I})"},       {u'\u012F', R"(\k{i})"},
    {u'\u0130', R"(\.I)"},          {u'\u0131', R"(\i)"},         {u'\u0132', R"(\IJ)"},         {u'\u0133', R"(\ij)"},
    {u'\u0134', R"(\^J)"},          {u'\u0135', R"(\^\j)"},       {u'\u0136', R"(\c{K})"},       {u'\u0137', R"(\c{k})"},
    {u'\u0138', R"(\kgreenlandic)"}, {u'\u0139', R"(\'L)"},       {u'\u013A', R"(\'l)"},         {u'\u013B', R"(\c{L})"},
    {u'\u013C', R"(\c{l})"},        {u'\u013D', R"(\v{L})"},      {u'\u013E', R"(\v{l})"},       {u'\u013F', R"(\Ldot)"},
    {u'\u0140', R"(\ldot)"},        {u'\u0141', R"(\L)"},         {u'\u0142', R"(\l)"},          {u'\u0143', R"(\'N)"},
    {u'\u0144', R"(\'n)"},          {u'\u0145', R"(\c{N})"},      {u'\u0146', R"(\c{n})"},       {u'\u0147', R"(\v{N})"},
    {u'\u0148', R"(\v{n})"},        {u'\u0149', R"(\napostrophe)"}, {u'\u014A', R"(\NG)"},       {u'\u014B', R"(\ng)"},
    {u'\u014C', R"(\=O)"},          {u'\u014D', R"(\=o)"},        {u'\u014E', R"(\u{O})"},       {u'\u014F', R"(\u{o})"},
    {u'\u0150', R"(\H{O})"},        {u'\u0151', R"(\H{o})"},      {u'\u0152', R"(\OE)"},         {u'\u0153', R"(\oe)"},
    {u'\u0154', R"(\'R)"},          {u'\u0155', R"(\'r)"},        {u'\u0156', R"(\c{R})"},       {u'\u0157', R"(\c{r})"},
    {u'\u0158', R"(\v{R})"},        {u'\u0159', R"(\v{r})"},      {u'\u015A', R"(\'S)"},         {u'\u015B', R"(\'s)"},
    {u'\u015C', R"(\^S)"},          {u'\u015D', R"(\^s)"},        {u'\u015E', R"(\c{S})"},       {u'\u015F', R"(\c{s})"},
    {u'\u0160', R"(\v{S})"},        {u'\u0161', R"(\v{s})"},      {u'\u0162', R"(\c{T})"},       {u'\u0163', R"(\c{t})"},
    {u'\u0164', R"(\v{T})"},        {u'\u0165', R"(\v{t})"},      {u'\u0166', R"(\Tstroke)"},    {u'\u0167', R"(\tstroke)"},
    {u'\u0168', R"(\~U)"},          {u'\u0169', R"(\~u)"},        {u'\u016A', R"(\=U)"},         {u'\u016B', R"(\=u)"},
    {u'\u016C', R"(\u{U})"},        {u'\u016D', R"(\u{u})"},      {u'\u016E', R"(\r{U})"},       {u'\u016F', R"(\r{u})"},
    {u'\u0170', R"(\H{U})"},        {u'\u0171', R"(\H{u})"},      {u'\u0172', R"(\k{U})"},       {u'\u0173', R"(\k{u})"},
    {u'\u0174', R"(\^W)"},          {u'\u0175', R"(\^w)"},        {u'\u0176', R"(\^Y)"},         {u'\u0177', R"(\^y)"},
    {u'\u0178', R"(\"Y)"},          {u'\u0179', R"(\'Z)"},        {u'\u017A', R"(\'z)"},         {u'\u017B', R"(\.Z)"},
    {u'\u017C', R"(\.z)"},          {u'\u017D', R"(\v{Z})"},      {u'\u017E', R"(\v{z})"},       {u'\u017F', R"(\longs)"},
    // Ohm as typed: a lab's resistances. The sign U+2126 is the same letter once normalised.
    {u'\u03A9', R"($\Omega$)"},     {u'\u03BC', R"(\textmu)"},    {u'\u1E9E', R"(\SS)"},
    {u'\u2002', " "},               {u'\u2003', " "},             {u'\u2004', " "},              {u'\u2005', " "},
    {u'\u2006', " "},               {u'\u2007', "\xA0"},          {u'\u2008', " "},              {u'\u2009', " "},
    {u'\u200A', " "},               {u'\u200B', ""},              {u'\u200C', ""},               {u'\u200D', ""},
    {u'\u2010', "-"},               {u'\u2011', "-"},             {u'\u2012', R"(\textendash)"}, {u'\u2013', R"(\textendash)"},
    {u'\u2014', R"(\textemdash)"},  {u'\u2015', R"(\textemdash)"}, {u'\u2018', R"(\textquoteleft)"},
    {u'\u2019', R"(\textquoteright)"}, {u'\u201A', R"(\quotesinglbase)"}, {u'\u201C', R"(\textquotedblleft)"},
    {u'\u201D', R"(\textquotedblright)"}, {u'\u201E', R"(\quotedblbase)"}, {u'\u2020', R"(\textdagger)"},
    {u'\u2021', R"(\textdaggerdbl)"}, {u'\u2022', R"(\textbullet)"}, {u'\u2026', R"(\textellipsis)"},
    {u'\u202F', "\xA0"},            {u'\u2030', R"(\textperthousand)"}, {u'\u2039', R"(\guilsinglleft)"},
    {u'\u203A', R"(\guilsinglright)"}, {u'\u205F', " "},          {u'\u2060', ""},               {u'\u20AC', R"(\texteuro)"},
    {u'\u2122', R"(\texttrademark)"}, {u'\u2212', R"(\textminus)"}, {u'\uFEFF', ""},
};

// Compares neighbours only, which is enough: if each is less than the next, the whole table
// ascends. The comparison is strict, so a character entered twice fails as well.
constexpr bool inOrder()
{
    for (size_t i = 1; i < std::size(Characters); ++i)
        if (!(Characters[i - 1].character < Characters[i].character))
            return false;
    return true;
}
// Without this a misplaced row would go unnoticed: the search could pass it by and report its
// character as missing.
static_assert(inOrder(), "looked up by halving");

} // namespace

// The view points into a string literal, so it stays valid for the whole run and the caller has
// nothing to free. A character without a row gives a null view; test it with isNull(), as
// isEmpty() is also true for a text of no length.
QLatin1StringView latexOfCharacter(char16_t character)
{
    // Finds the first row that is not below the wanted character, which need not be the character
    // itself: U+0105 finds its own row, U+2016 lands on U+2018 and U+00E9 on the first row,
    // U+0100.
    const auto* found = std::lower_bound(std::begin(Characters), std::end(Characters), character,
                                         [](const Character& c, char16_t wanted) { return c.character < wanted; });
    // The end has to be tested first: U+FFFD is above the last row, U+FEFF, so found then points
    // past the table and must not be read. The second test turns away a neighbour, such as U+2018
    // for U+2016.
    if (found == std::end(Characters) || found->character != character)
        return QLatin1StringView();
    return QLatin1StringView(found->latex);
}

} // namespace didarad::certificate
