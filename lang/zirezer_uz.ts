<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Kalmet Duvurid</source>
        <translation>Kalmet Duvurid</translation>
    </message>
    <message>
        <source>Measures the standby and low power mode consumption of household appliances by IEC 62301:2011 and EN 50564:2011 with a Tarvo power analyzer.</source>
        <translation>Misst die Leistungsaufnahme von Haushaltsgeräten im Bereitschaftsmodus (Standby) und in anderen Zuständen geringer Leistungsaufnahme nach IEC 62301:2011 und EN 50564:2011 mit einem Tarvo-Leistungsmessgerät.</translation>
    </message>
    <message>
        <source>© %1 QVN Orvalen. All rights reserved.</source>
        <translation>© %1 QVN Orvalen. Alle Rechte vorbehalten.</translation>
    </message>
</context>
<context>
    <name>ApplianceDetailsForm</name>
    <message>
        <source>Appliance</source>
        <translation>Prüfling</translation>
    </message>
    <message>
        <source>&amp;Brand</source>
        <translation>&amp;Marke</translation>
    </message>
    <message>
        <source>&amp;Model</source>
        <translation>Mo&amp;dell</translation>
    </message>
    <message>
        <source>&amp;Type</source>
        <translation>&amp;Typ</translation>
    </message>
    <message>
        <source>&amp;Serial number</source>
        <translation>&amp;Seriennummer</translation>
    </message>
    <message>
        <source>Product &amp;description</source>
        <translation>&amp;Produktbeschreibung</translation>
    </message>
    <message>
        <source>Manu&amp;facturer details</source>
        <translation>&amp;Herstellerangaben</translation>
    </message>
    <message>
        <source>Source for product m&amp;odes</source>
        <translation>&amp;Quelle der Betriebsarten</translation>
    </message>
    <message>
        <source>Where the description of the product modes comes from, e.g. the user manual</source>
        <translation>Woher die Beschreibung der Betriebsarten stammt, z. B. aus der Bedienungsanleitung</translation>
    </message>
</context>
<context>
    <name>CertificateVerdict</name>
    <message>
        <source>All requirements of the measurement standard were satisfied by the test.</source>
        <translation>Alle Anforderungen der Messnorm wurden bei der Prüfung erfüllt.</translation>
    </message>
    <message>
        <source>Some requirements of the measurement standard as listed above were NOT satisfied by the test.</source>
        <translation>Einige der oben aufgeführten Anforderungen der Messnorm wurden bei der Prüfung NICHT erfüllt.</translation>
    </message>
</context>
<context>
    <name>InstrumentationDetailsForm</name>
    <message>
        <source>Instrumentation</source>
        <translation>Messausrüstung</translation>
    </message>
    <message>
        <source>&amp;Measurement setup</source>
        <translation>&amp;Messaufbau</translation>
    </message>
    <message>
        <source>The instruments, wiring and power source used for the test</source>
        <translation>Die für die Prüfung verwendeten Messgeräte, Verdrahtung und Spannungsquelle</translation>
    </message>
</context>
<context>
    <name>LaboratoryDetailsForm</name>
    <message>
        <source>Laboratory</source>
        <translation>Labor</translation>
    </message>
    <message>
        <source>&amp;Laboratory</source>
        <translation>&amp;Labor</translation>
    </message>
    <message>
        <source>&amp;Address</source>
        <translation>&amp;Anschrift</translation>
    </message>
    <message>
        <source>&amp;Site of the test</source>
        <translation>&amp;Ort der Prüfung</translation>
    </message>
    <message>
        <source>&amp;Test officers</source>
        <translation>&amp;Prüfer</translation>
    </message>
</context>
<context>
    <name>LogDialog</name>
    <message>
        <source>Log messages</source>
        <translation>Protokollmeldungen</translation>
    </message>
    <message>
        <source>send to QVN</source>
        <translation>an QVN senden</translation>
    </message>
    <message>
        <source>save to file</source>
        <translation>in Datei speichern</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>MainDialog</name>
    <message>
        <source>Standby power measurement</source>
        <translation>Messung der Standby-Leistungsaufnahme</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Device</source>
        <translation>&amp;Gerät</translation>
    </message>
    <message>
        <source>&amp;Test</source>
        <translation>&amp;Prüfung</translation>
    </message>
    <message>
        <source>E&amp;xtras</source>
        <translation>E&amp;xtras</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Prüfung</translation>
    </message>
    <message>
        <source>Device under test:</source>
        <translation>Prüfling:</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>Standard:</source>
        <translation>Norm:</translation>
    </message>
    <message>
        <source>Method:</source>
        <translation>Messverfahren:</translation>
    </message>
    <message>
        <source>Power limit:</source>
        <translation>Leistungsgrenzwert:</translation>
    </message>
    <message>
        <source>Product mode:</source>
        <translation>Betriebsart:</translation>
    </message>
    <message>
        <source>Test &amp;information...</source>
        <translation>Prüf&amp;informationen...</translation>
    </message>
    <message>
        <source>Enter the appliance, laboratory and test parameters (Ctrl+I)</source>
        <translation>Angaben zu Prüfling, Labor und Prüfparametern eingeben (Strg+I)</translation>
    </message>
    <message>
        <source>&amp;Measuring ranges...</source>
        <translation>&amp;Messbereiche...</translation>
    </message>
    <message>
        <source>Show and choose the measuring ranges (Ctrl+M)</source>
        <translation>Messbereiche anzeigen und wählen (Strg+M)</translation>
    </message>
    <message>
        <source>&amp;Start testing</source>
        <translation>Prüfung &amp;starten</translation>
    </message>
    <message>
        <source>Start or stop the test (F5)</source>
        <translation>Prüfung starten oder beenden (F5)</translation>
    </message>
    <message>
        <source>Create &amp;certificate...</source>
        <translation>&amp;Zertifikat erstellen...</translation>
    </message>
    <message>
        <source>Create the PDF test certificate (Ctrl+P)</source>
        <translation>Prüfzertifikat als PDF erstellen (Strg+P)</translation>
    </message>
    <message>
        <source>The tests and their results</source>
        <translation>Die Prüfungen und ihre Ergebnisse</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Neu</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation>Ctrl+N</translation>
    </message>
    <message>
        <source>Discard the shown recording and start afresh</source>
        <translation>Angezeigte Aufzeichnung verwerfen und neu beginnen</translation>
    </message>
    <message>
        <source>&amp;Open recording...</source>
        <translation>Aufzeichnung ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>Load a saved recording and test it again</source>
        <translation>Gespeicherte Aufzeichnung laden und erneut prüfen</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>Save the recording</source>
        <translation>Aufzeichnung speichern</translation>
    </message>
    <message>
        <source>Save &amp;as...</source>
        <translation>Speichern &amp;unter...</translation>
    </message>
    <message>
        <source>Ctrl+Shift+S</source>
        <translation>Ctrl+Shift+S</translation>
    </message>
    <message>
        <source>Save the recording under a new name</source>
        <translation>Aufzeichnung unter neuem Namen speichern</translation>
    </message>
    <message>
        <source>&amp;Export as CSV...</source>
        <translation>Als CSV e&amp;xportieren...</translation>
    </message>
    <message>
        <source>Ctrl+E</source>
        <translation>Ctrl+E</translation>
    </message>
    <message>
        <source>Export the measured values as CSV</source>
        <translation>Messwerte als CSV exportieren</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>&amp;Search for devices...</source>
        <translation>Nach Geräten &amp;suchen...</translation>
    </message>
    <message>
        <source>F3</source>
        <translation>F3</translation>
    </message>
    <message>
        <source>Search the serial ports and GPIB boards for power analyzers</source>
        <translation>Serielle Schnittstellen und GPIB-Karten nach Leistungsmessgeräten durchsuchen</translation>
    </message>
    <message>
        <source>&amp;Reconnect</source>
        <translation>&amp;Erneut verbinden</translation>
    </message>
    <message>
        <source>Ctrl+R</source>
        <translation>Ctrl+R</translation>
    </message>
    <message>
        <source>Connect the last used power analyzer again</source>
        <translation>Zuletzt verwendetes Leistungsmessgerät erneut verbinden</translation>
    </message>
    <message>
        <source>&amp;Disconnect</source>
        <translation>&amp;Trennen</translation>
    </message>
    <message>
        <source>Disconnect the power analyzer</source>
        <translation>Verbindung zum Leistungsmessgerät trennen</translation>
    </message>
    <message>
        <source>Ctrl+M</source>
        <translation>Ctrl+M</translation>
    </message>
    <message>
        <source>Show and choose the measuring ranges of the power analyzer</source>
        <translation>Messbereiche des Leistungsmessgeräts anzeigen und wählen</translation>
    </message>
    <message>
        <source>Ctrl+I</source>
        <translation>Ctrl+I</translation>
    </message>
    <message>
        <source>Enter the appliance, laboratory and test parameters</source>
        <translation>Angaben zu Prüfling, Labor und Prüfparametern eingeben</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>Start or stop the test</source>
        <translation>Prüfung starten oder beenden</translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation>Ctrl+P</translation>
    </message>
    <message>
        <source>Create the PDF test certificate</source>
        <translation>Prüfzertifikat als PDF erstellen</translation>
    </message>
    <message>
        <source>Show &amp;log...</source>
        <translation>&amp;Protokoll anzeigen...</translation>
    </message>
    <message>
        <source>Ctrl+L</source>
        <translation>Ctrl+L</translation>
    </message>
    <message>
        <source>&amp;Preferences...</source>
        <translation>&amp;Einstellungen...</translation>
    </message>
    <message>
        <source>User &amp;manual</source>
        <translation>Benutzer&amp;handbuch</translation>
    </message>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>Ü&amp;ber...</translation>
    </message>
</context>
<context>
    <name>MeasurementMethod</name>
    <message>
        <source>sampling</source>
        <translation>Abtastverfahren</translation>
    </message>
    <message>
        <source>average reading</source>
        <translation>Mittelwert-Ableseverfahren</translation>
    </message>
    <message>
        <source>direct meter reading</source>
        <translation>Direktes Ableseverfahren</translation>
    </message>
</context>
<context>
    <name>OkDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
</context>
<context>
    <name>PowerSupplyRegion</name>
    <message>
        <source>Custom</source>
        <translation>Benutzerdefiniert</translation>
    </message>
    <message>
        <source>Europe</source>
        <translation>Europa</translation>
    </message>
    <message>
        <source>North America</source>
        <translation>Nordamerika</translation>
    </message>
    <message>
        <source>Japan (West)</source>
        <translation>Japan (West)</translation>
    </message>
    <message>
        <source>Japan (East)</source>
        <translation>Japan (Ost)</translation>
    </message>
    <message>
        <source>China</source>
        <translation>China</translation>
    </message>
    <message>
        <source>Australia/New Zealand</source>
        <translation>Australien/Neuseeland</translation>
    </message>
</context>
<context>
    <name>ProductMode</name>
    <message>
        <source>non-cyclic mode</source>
        <translation>nicht zyklische Betriebsart</translation>
    </message>
    <message>
        <source>non-cyclic mode of varying power</source>
        <translation>nicht zyklische Betriebsart mit schwankender Leistung</translation>
    </message>
    <message>
        <source>cyclic mode</source>
        <translation>zyklische Betriebsart</translation>
    </message>
    <message>
        <source>mode of limited duration</source>
        <translation>Betriebsart begrenzter Dauer</translation>
    </message>
</context>
<context>
    <name>ProductModeDetailsForm</name>
    <message>
        <source>Product mode</source>
        <translation>Betriebsart</translation>
    </message>
    <message>
        <source>Name of the &amp;mode</source>
        <translation>&amp;Bezeichnung der Betriebsart</translation>
    </message>
    <message>
        <source>The product mode as the appliance calls it, e.g. &quot;standby&quot;</source>
        <translation>Die Betriebsart, wie der Prüfling sie nennt, z. B. &quot;Standby&quot;</translation>
    </message>
    <message>
        <source>&amp;Configuration</source>
        <translation>&amp;Konfiguration</translation>
    </message>
    <message>
        <source>How the appliance was set up and brought into this mode</source>
        <translation>Wie der Prüfling eingerichtet und in diese Betriebsart gebracht wurde</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>%1, serial no. %2, firmware version %3</source>
        <translation>%1, Seriennr. %2, Firmwareversion %3</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>automatically detected</source>
        <translation>automatisch erkannt</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>Interner Fehler</translation>
    </message>
    <message>
        <source>Cannot read file &apos;%1&apos;:
%2.</source>
        <translation>Die Datei &apos;%1&apos; kann nicht gelesen werden:
%2.</translation>
    </message>
    <message>
        <source>Error loading &apos;%1&apos;.</source>
        <translation>Fehler beim Laden von &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>version %1 (%2), from %3, build %4/%5</source>
        <translation>Version %1 (%2), vom %3, Build %4/%5</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Prüfung</translation>
    </message>
    <message>
        <source>n/a</source>
        <translation>entfällt</translation>
    </message>
    <message>
        <source>The program&apos;s installation is incomplete; please install it again.</source>
        <translation>Die Installation des Programms ist unvollständig; bitte installieren Sie es erneut.</translation>
    </message>
</context>
<context>
    <name>RangesForm</name>
    <message>
        <source>Measuring ranges</source>
        <translation>Messbereiche</translation>
    </message>
    <message>
        <source>&amp;Voltage range:</source>
        <translation>&amp;Spannungsmessbereich:</translation>
    </message>
    <message>
        <source>The voltage range in use; choose another to switch the instrument</source>
        <translation>Der verwendete Spannungsmessbereich; die Wahl eines anderen schaltet das Messgerät um</translation>
    </message>
    <message>
        <source>Usage of the range:</source>
        <translation>Ausnutzung des Messbereichs:</translation>
    </message>
    <message>
        <source>Green: the signal uses the range well; red: the range is overloaded or hardly used</source>
        <translation>Grün: das Signal nutzt den Messbereich gut aus; rot: der Messbereich ist übersteuert oder kaum ausgenutzt</translation>
    </message>
    <message>
        <source>&amp;Current range:</source>
        <translation>St&amp;rommessbereich:</translation>
    </message>
    <message>
        <source>The current range in use; choose another to switch the instrument</source>
        <translation>Der verwendete Strommessbereich; die Wahl eines anderen schaltet das Messgerät um</translation>
    </message>
</context>
<context>
    <name>RegulationLimit</name>
    <message>
        <source>Custom limit</source>
        <translation>Benutzerdefinierter Grenzwert</translation>
    </message>
    <message>
        <source>EuP 2010</source>
        <translation>EuP 2010</translation>
    </message>
    <message>
        <source>EuP 2010 with display</source>
        <translation>EuP 2010 mit Anzeige</translation>
    </message>
    <message>
        <source>EuP 2013</source>
        <translation>EuP 2013</translation>
    </message>
    <message>
        <source>EuP 2013 with display</source>
        <translation>EuP 2013 mit Anzeige</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>&amp;General</source>
        <translation>&amp;Allgemein</translation>
    </message>
    <message>
        <source>&amp;Stop the test as soon as a value is outside its limits</source>
        <translation>Prüfung &amp;beenden, sobald ein Wert außerhalb seiner Grenzen liegt</translation>
    </message>
    <message>
        <source>Without this the recording goes on after a failed check until it is stopped</source>
        <translation>Sonst läuft die Aufzeichnung nach einer nicht bestandenen Prüfung weiter, bis sie beendet wird</translation>
    </message>
    <message>
        <source>Save the instrument configuration on &amp;connecting and restore it on disconnecting</source>
        <translation>Gerätekonfiguration beim &amp;Verbinden sichern und beim Trennen wiederherstellen</translation>
    </message>
    <message>
        <source>Leaves the power analyzer as it was found once the program lets go of it</source>
        <translation>Hinterlässt das Leistungsmessgerät so, wie es vorgefunden wurde, sobald das Programm es freigibt</translation>
    </message>
</context>
<context>
    <name>TarvoSearchDialog</name>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Searching for Tarvos...</source>
        <translation>Suche nach Tarvos...</translation>
    </message>
</context>
<context>
    <name>TestDetailsDialog</name>
    <message>
        <source>Test information</source>
        <translation>Prüfinformationen</translation>
    </message>
    <message>
        <source>&lt; &amp;Previous</source>
        <translation>&lt; &amp;Zurück</translation>
    </message>
    <message>
        <source>Previous page (Ctrl+PgUp)</source>
        <translation>Vorige Seite (Strg+Bild auf)</translation>
    </message>
    <message>
        <source>&amp;Next &gt;</source>
        <translation>&amp;Weiter &gt;</translation>
    </message>
    <message>
        <source>Next page (Ctrl+PgDown)</source>
        <translation>Nächste Seite (Strg+Bild ab)</translation>
    </message>
</context>
<context>
    <name>TestDetailsForm</name>
    <message>
        <source>Report</source>
        <translation>Bericht</translation>
    </message>
    <message>
        <source>Test date</source>
        <translation>Prüfdatum</translation>
    </message>
    <message>
        <source>&amp;Report reference</source>
        <translation>&amp;Berichtsnummer</translation>
    </message>
    <message>
        <source>The reference under which the certificate is filed</source>
        <translation>Die Nummer, unter der das Zertifikat abgelegt wird</translation>
    </message>
</context>
<context>
    <name>TestEquipmentForm</name>
    <message>
        <source>Test equipment</source>
        <translation>Prüfmittel</translation>
    </message>
    <message>
        <source>Power analyzer</source>
        <translation>Leistungsmessgerät</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modell</translation>
    </message>
    <message>
        <source>automatically detected</source>
        <translation>automatisch erkannt</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>Firmware version</source>
        <translation>Firmwareversion</translation>
    </message>
    <message>
        <source>Calibration &amp;due</source>
        <translation>&amp;Kalibrierung fällig</translation>
    </message>
    <message>
        <source>e.g. 2027-06-30</source>
        <translation>z. B. 2027-06-30</translation>
    </message>
    <message>
        <source>Measuring software</source>
        <translation>Messsoftware</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>External current shunt</source>
        <translation>Externer Stromshunt</translation>
    </message>
    <message>
        <source>M&amp;anufacturer</source>
        <translation>&amp;Hersteller</translation>
    </message>
    <message>
        <source>&quot;None&quot; without a shunt; type the name of another manufacturer to enter the resistance</source>
        <translation>&quot;None&quot; ohne Shunt; für die Eingabe des Widerstands den Namen eines anderen Herstellers eintippen</translation>
    </message>
    <message>
        <source>S&amp;erial number</source>
        <translation>S&amp;eriennummer</translation>
    </message>
    <message>
        <source>Ca&amp;libration due</source>
        <translation>Ka&amp;librierung fällig</translation>
    </message>
</context>
<context>
    <name>TestParametersForm</name>
    <message>
        <source>Test parameters</source>
        <translation>Prüfparameter</translation>
    </message>
    <message>
        <source>Standard and limits</source>
        <translation>Norm und Grenzwerte</translation>
    </message>
    <message>
        <source>&amp;Standard</source>
        <translation>&amp;Norm</translation>
    </message>
    <message>
        <source>&amp;Method</source>
        <translation>&amp;Messverfahren</translation>
    </message>
    <message>
        <source>Power &amp;limit</source>
        <translation>&amp;Leistungsgrenzwert</translation>
    </message>
    <message>
        <source>Pro&amp;duct mode</source>
        <translation>&amp;Betriebsart</translation>
    </message>
    <message>
        <source>Ambient conditions</source>
        <translation>Umgebungsbedingungen</translation>
    </message>
    <message>
        <source>&amp;Temperature</source>
        <translation>&amp;Temperatur</translation>
    </message>
    <message>
        <source>Measured ambient temperature, 18 to 28 °C</source>
        <translation>Gemessene Umgebungstemperatur, 18 bis 28 °C</translation>
    </message>
    <message>
        <source>°C</source>
        <translation>°C</translation>
    </message>
    <message>
        <source>&amp;Airspeed</source>
        <translation>Luft&amp;geschwindigkeit</translation>
    </message>
    <message>
        <source>Measured airspeed at the appliance, at most 0.5 m/s</source>
        <translation>Gemessene Luftgeschwindigkeit am Prüfling, höchstens 0,5 m/s</translation>
    </message>
    <message>
        <source>m/s</source>
        <translation>m/s</translation>
    </message>
    <message>
        <source>Durations (hh:mm:ss)</source>
        <translation>Zeiten (hh:mm:ss)</translation>
    </message>
    <message>
        <source>&amp;Warm-up time</source>
        <translation>&amp;Aufwärmzeit</translation>
    </message>
    <message>
        <source>Minimum duration</source>
        <translation>Mindestdauer</translation>
    </message>
    <message>
        <source>&amp;Cycle duration</source>
        <translation>Z&amp;yklusdauer</translation>
    </message>
    <message>
        <source>Duration of one cycle of an appliance in cyclic mode</source>
        <translation>Dauer eines Zyklus eines Prüflings in zyklischer Betriebsart</translation>
    </message>
    <message>
        <source>Ma&amp;ximum duration</source>
        <translation>Ma&amp;ximaldauer</translation>
    </message>
    <message>
        <source>The test ends after this time at the latest</source>
        <translation>Die Prüfung endet spätestens nach dieser Zeit</translation>
    </message>
    <message>
        <source>Power supply</source>
        <translation>Spannungsversorgung</translation>
    </message>
    <message>
        <source>&amp;Region</source>
        <translation>&amp;Region</translation>
    </message>
    <message>
        <source>Rated &amp;voltage</source>
        <translation>Nenn&amp;spannung</translation>
    </message>
    <message>
        <source>V</source>
        <translation>V</translation>
    </message>
    <message>
        <source>Rated &amp;frequency</source>
        <translation>Nenn&amp;frequenz</translation>
    </message>
    <message>
        <source>Hz</source>
        <translation>Hz</translation>
    </message>
</context>
<context>
    <name>TestState</name>
    <message>
        <source>Failed!</source>
        <translation>Nicht bestanden!</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>In Ordnung</translation>
    </message>
    <message>
        <source>Unfinished</source>
        <translation>Nicht abgeschlossen</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
</context>
<context>
    <name>base::ErrorMessage</name>
    <message>
        <source>%1 … (shortened; the log holds the whole text)</source>
        <translation>%1 … (gekürzt; das Protokoll enthält den ganzen Text)</translation>
    </message>
</context>
<context>
    <name>didarad::MainWindow</name>
    <message>
        <source>Unsupported instrument</source>
        <translation>Nicht unterstütztes Messgerät</translation>
    </message>
    <message>
        <source>You are trying to connect to a %1, but this software requires either a TarvoS1 or a TarvoP7.</source>
        <translation>Sie versuchen, ein %1 zu verbinden, diese Software erfordert jedoch entweder ein TarvoS1 oder ein TarvoP7.</translation>
    </message>
    <message>
        <source>Error reading firmware version</source>
        <translation>Fehler beim Lesen der Firmwareversion</translation>
    </message>
    <message>
        <source>Please try to connect again.</source>
        <translation>Bitte versuchen Sie erneut, die Verbindung herzustellen.</translation>
    </message>
    <message>
        <source>Please update your instrument firmware</source>
        <translation>Bitte aktualisieren Sie die Firmware Ihres Messgeräts</translation>
    </message>
    <message>
        <source>This software requires a firmware version of at least %1 while your Tarvo has firmware version %2.</source>
        <translation>Diese Software erfordert mindestens die Firmwareversion %1, Ihr Tarvo hat jedoch die Firmwareversion %2.</translation>
    </message>
    <message>
        <source>Please download the latest firmware from the manufacturer&apos;s web site and update your instrument.</source>
        <translation>Bitte laden Sie die neueste Firmware von der Website des Herstellers herunter und aktualisieren Sie Ihr Messgerät.</translation>
    </message>
    <message>
        <source>Device set-up error</source>
        <translation>Fehler beim Einrichten des Geräts</translation>
    </message>
    <message>
        <source>The instrument could not be set up for a test:
%1</source>
        <translation>Das Messgerät konnte nicht für eine Prüfung eingerichtet werden:
%1</translation>
    </message>
    <message>
        <source>Device communication error</source>
        <translation>Fehler in der Gerätekommunikation</translation>
    </message>
    <message>
        <source>Saving configuration...</source>
        <translation>Konfiguration wird gesichert...</translation>
    </message>
    <message>
        <source>the connection to the instrument was lost</source>
        <translation>die Verbindung zum Messgerät wurde unterbrochen</translation>
    </message>
    <message>
        <source>the instrument did not answer every query</source>
        <translation>das Messgerät hat nicht jede Abfrage beantwortet</translation>
    </message>
    <message>
        <source>Saving configuration failed</source>
        <translation>Sichern der Konfiguration fehlgeschlagen</translation>
    </message>
    <message>
        <source>Restoring configuration...</source>
        <translation>Konfiguration wird wiederhergestellt...</translation>
    </message>
    <message>
        <source>the instrument did not take every setting</source>
        <translation>das Messgerät hat nicht jede Einstellung übernommen</translation>
    </message>
    <message>
        <source>Restoring configuration failed</source>
        <translation>Wiederherstellen der Konfiguration fehlgeschlagen</translation>
    </message>
    <message>
        <source>Device connection error</source>
        <translation>Fehler bei der Geräteverbindung</translation>
    </message>
    <message>
        <source>Connection to device on &apos;%1&apos; failed.</source>
        <translation>Die Verbindung zum Gerät an &apos;%1&apos; ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Connection to the instrument lost</source>
        <translation>Verbindung zum Messgerät unterbrochen</translation>
    </message>
    <message>
        <source>Select file to load</source>
        <translation>Zu ladende Datei auswählen</translation>
    </message>
    <message>
        <source>Tarvo data recording files (*.tvr)</source>
        <translation>Tarvo-Aufzeichnungsdateien (*.tvr)</translation>
    </message>
    <message>
        <source>Error loading recording</source>
        <translation>Fehler beim Laden der Aufzeichnung</translation>
    </message>
    <message>
        <source>Recording cannot be tested</source>
        <translation>Aufzeichnung kann nicht geprüft werden</translation>
    </message>
    <message>
        <source>Testing recorded data...</source>
        <translation>Aufgezeichnete Daten werden geprüft...</translation>
    </message>
    <message>
        <source>Select/input file to save to</source>
        <translation>Datei zum Speichern auswählen/eingeben</translation>
    </message>
    <message>
        <source>Error saving recording</source>
        <translation>Fehler beim Speichern der Aufzeichnung</translation>
    </message>
    <message>
        <source>Nothing to export</source>
        <translation>Nichts zu exportieren</translation>
    </message>
    <message>
        <source>There are no measured values to export. Run a test or load a recording first.</source>
        <translation>Es gibt keine Messwerte zum Exportieren. Führen Sie zuerst eine Prüfung durch oder laden Sie eine Aufzeichnung.</translation>
    </message>
    <message>
        <source>Select/input file to export to</source>
        <translation>Zieldatei für den Export auswählen/eingeben</translation>
    </message>
    <message>
        <source>comma-separated values files (*.csv)</source>
        <translation>Dateien mit kommagetrennten Werten (*.csv)</translation>
    </message>
    <message>
        <source>Exporting recorded data...</source>
        <translation>Aufgezeichnete Daten werden exportiert...</translation>
    </message>
    <message>
        <source>Error exporting data</source>
        <translation>Fehler beim Exportieren der Daten</translation>
    </message>
    <message>
        <source>Device configuration error</source>
        <translation>Fehler bei der Gerätekonfiguration</translation>
    </message>
    <message>
        <source>Configuration of Tarvo failed:
%1</source>
        <translation>Die Konfiguration des Tarvo ist fehlgeschlagen:
%1</translation>
    </message>
    <message>
        <source>Test again or new recording</source>
        <translation>Erneut prüfen oder neue Aufzeichnung</translation>
    </message>
    <message>
        <source>Should the existing recording be tested again with the current parameters or a new recording be started?</source>
        <translation>Soll die vorhandene Aufzeichnung mit den aktuellen Parametern erneut geprüft oder eine neue Aufzeichnung begonnen werden?</translation>
    </message>
    <message>
        <source>Test again</source>
        <translation>Erneut prüfen</translation>
    </message>
    <message>
        <source>New recording</source>
        <translation>Neue Aufzeichnung</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Device connection required</source>
        <translation>Geräteverbindung erforderlich</translation>
    </message>
    <message>
        <source>Please connect to a device before starting the test.</source>
        <translation>Bitte verbinden Sie vor dem Start der Prüfung ein Gerät.</translation>
    </message>
    <message>
        <source>Test cannot start</source>
        <translation>Prüfung kann nicht starten</translation>
    </message>
    <message>
        <source>Recording failed</source>
        <translation>Aufzeichnung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Test stopped</source>
        <translation>Prüfung abgebrochen</translation>
    </message>
    <message>
        <source>Test failed</source>
        <translation>Prüfung nicht bestanden</translation>
    </message>
    <message>
        <source>The test has failed, because some values were outside the limits of the measurement standard or the EuP directive.
Please refer to the test list for more details.</source>
        <translation>Die Prüfung ist nicht bestanden, weil einige Werte außerhalb der Grenzen der Messnorm oder der EuP-Richtlinie lagen.
Einzelheiten zeigt die Liste der Prüfungen.</translation>
    </message>
    <message>
        <source>Please connect to a device before starting the configuration.</source>
        <translation>Bitte verbinden Sie vor der Konfiguration ein Gerät.</translation>
    </message>
    <message>
        <source>Starting configuration dialog...</source>
        <translation>Konfigurationsdialog wird geöffnet...</translation>
    </message>
    <message>
        <source>Please configure shunt</source>
        <translation>Bitte Shunt konfigurieren</translation>
    </message>
    <message>
        <source>The measuring ranges depend on the used shunt.
Do you want to configure a shunt?</source>
        <translation>Die Messbereiche hängen vom verwendeten Shunt ab.
Möchten Sie einen Shunt konfigurieren?</translation>
    </message>
    <message>
        <source>Configure measuring ranges</source>
        <translation>Messbereiche einstellen</translation>
    </message>
    <message>
        <source>Dialog cannot be shown</source>
        <translation>Dialog kann nicht angezeigt werden</translation>
    </message>
    <message>
        <source>No completed test</source>
        <translation>Keine abgeschlossene Prüfung</translation>
    </message>
    <message>
        <source>Please run or load a test before creating a protocol.</source>
        <translation>Bitte führen Sie eine Prüfung durch oder laden Sie eine, bevor Sie ein Zertifikat erstellen.</translation>
    </message>
    <message>
        <source>Invalid test parameters</source>
        <translation>Ungültige Prüfparameter</translation>
    </message>
    <message>
        <source>The ambient temperature of %1%2C is not a valid value. Valid temperatures are between 18%2C and 28%2C.
Please enter the measured temperature in the test information dialog.</source>
        <translation>Die Umgebungstemperatur von %1%2C ist kein gültiger Wert. Gültig sind Temperaturen zwischen 18%2C und 28%2C.
Bitte geben Sie die gemessene Temperatur im Dialog &quot;Prüfinformationen&quot; ein.</translation>
    </message>
    <message>
        <source>The airspeed of %1 m/s is higher than 0.5 m/s.
Please enter the measured airspeed in the test information dialog.</source>
        <translation>Die Luftgeschwindigkeit von %1 m/s ist höher als 0.5 m/s.
Bitte geben Sie die gemessene Luftgeschwindigkeit im Dialog &quot;Prüfinformationen&quot; ein.</translation>
    </message>
    <message>
        <source>Select/input file to save protocol to</source>
        <translation>Datei für das Zertifikat auswählen/eingeben</translation>
    </message>
    <message>
        <source>PDF files (*.pdf)</source>
        <translation>PDF-Dateien (*.pdf)</translation>
    </message>
    <message>
        <source>Certificate not created</source>
        <translation>Zertifikat nicht erstellt</translation>
    </message>
    <message>
        <source>help/Kalmet_Didarad_manual.pdf</source>
        <translation>help/Kalmet_Didarad_manual.pdf</translation>
    </message>
    <message>
        <source>User manual missing</source>
        <translation>Benutzerhandbuch fehlt</translation>
    </message>
    <message>
        <source>Copyright © %1 QVN Orvalen</source>
        <translation>Copyright © %1 QVN Orvalen</translation>
    </message>
    <message>
        <source>No PDF viewer</source>
        <translation>Kein PDF-Betrachter</translation>
    </message>
    <message>
        <source>No program could open &apos;%1&apos;.
Please open the file with a PDF viewer.</source>
        <translation>Kein Programm konnte &apos;%1&apos; öffnen.
Bitte öffnen Sie die Datei mit einem PDF-Betrachter.</translation>
    </message>
    <message>
        <source>No instrument found</source>
        <translation>Kein Messgerät gefunden</translation>
    </message>
    <message>
        <source>The search found no instrument.
Please check that it is switched on and connected, then search again.</source>
        <translation>Die Suche hat kein Messgerät gefunden.
Bitte prüfen Sie, ob es eingeschaltet und angeschlossen ist, und suchen Sie dann erneut.</translation>
    </message>
    <message>
        <source>A test is running. Do you want to stop it and close the program?</source>
        <translation>Eine Prüfung läuft. Möchten Sie sie beenden und das Programm schließen?</translation>
    </message>
    <message>
        <source>A test is running. Do you want to stop it and connect to &apos;%1&apos;?</source>
        <translation>Eine Prüfung läuft. Möchten Sie sie beenden und eine Verbindung zu &apos;%1&apos; herstellen?</translation>
    </message>
    <message>
        <source>standard</source>
        <translation>Norm</translation>
    </message>
    <message>
        <source>method</source>
        <translation>Messverfahren</translation>
    </message>
    <message>
        <source>power limit</source>
        <translation>Leistungsgrenzwert</translation>
    </message>
    <message>
        <source>product mode</source>
        <translation>Betriebsart</translation>
    </message>
    <message>
        <source>warm-up time</source>
        <translation>Aufwärmzeit</translation>
    </message>
    <message>
        <source>cycle duration</source>
        <translation>Zyklusdauer</translation>
    </message>
    <message>
        <source>maximum duration</source>
        <translation>Maximaldauer</translation>
    </message>
    <message>
        <source>rated voltage</source>
        <translation>Nennspannung</translation>
    </message>
    <message>
        <source>rated frequency</source>
        <translation>Nennfrequenz</translation>
    </message>
    <message>
        <source>Test parameters changed</source>
        <translation>Prüfparameter geändert</translation>
    </message>
    <message>
        <source>The test was judged with other test parameters than those entered now (changed: %1).
Please test again before creating a protocol.</source>
        <translation>Die Prüfung wurde mit anderen Prüfparametern bewertet als den jetzt eingegebenen (geändert: %1).
Bitte prüfen Sie erneut, bevor Sie ein Zertifikat erstellen.</translation>
    </message>
    <message>
        <source>Test running</source>
        <translation>Prüfung läuft</translation>
    </message>
    <message>
        <source>What was recorded so far is kept.</source>
        <translation>Was bisher aufgezeichnet wurde, bleibt erhalten.</translation>
    </message>
    <message>
        <source>Test passed</source>
        <translation>Prüfung bestanden</translation>
    </message>
    <message>
        <source>Test ended with warnings</source>
        <translation>Prüfung mit Warnungen beendet</translation>
    </message>
    <message>
        <source>Test not completed</source>
        <translation>Prüfung nicht abgeschlossen</translation>
    </message>
    <message>
        <source>&amp;Stop test</source>
        <translation>Prüfung &amp;beenden</translation>
    </message>
    <message>
        <source>&amp;Start testing</source>
        <translation>Prüfung &amp;starten</translation>
    </message>
    <message>
        <source>Characters not printed</source>
        <translation>Zeichen nicht gedruckt</translation>
    </message>
    <message>
        <source>The certificate &apos;%1&apos; was created, but its fonts cannot print some characters, which are shown as &quot;?&quot; in:
%2</source>
        <translation>Das Zertifikat &apos;%1&apos; wurde erstellt, aber seine Schriften können einige Zeichen nicht drucken; sie erscheinen als &quot;?&quot; in:
%2</translation>
    </message>
    <message>
        <source>The instrument did not answer within %1 s. Its former settings were not restored.</source>
        <translation>Das Messgerät hat nicht innerhalb von %1 s geantwortet. Seine früheren Einstellungen wurden nicht wiederhergestellt.</translation>
    </message>
    <message>
        <source>The instrument does not answer. Please check that it is switched on and connected; it can be used again as soon as it answers.</source>
        <translation>Das Messgerät antwortet nicht. Bitte prüfen Sie, ob es eingeschaltet und angeschlossen ist; sobald es antwortet, kann es wieder verwendet werden.</translation>
    </message>
    <message>
        <source>%1 (serial number %2)</source>
        <translation>%1 (Seriennummer %2)</translation>
    </message>
    <message>
        <source>The former settings of %1 could not be read from this program&apos;s settings file, so they were not restored.
Please check the settings of %1 before it is used for a test.</source>
        <translation>Die früheren Einstellungen von %1 konnten nicht aus den Einstellungen dieses Programms gelesen werden und wurden daher nicht wiederhergestellt.
Bitte prüfen Sie die Einstellungen von %1, bevor es für eine Prüfung verwendet wird.</translation>
    </message>
    <message>
        <source>Settings not restored</source>
        <translation>Einstellungen nicht wiederhergestellt</translation>
    </message>
    <message>
        <source>Test information changed</source>
        <translation>Prüfinformationen geändert</translation>
    </message>
    <message>
        <source>Save the changed test information into &apos;%1&apos;?</source>
        <translation>Die geänderten Prüfinformationen in &apos;%1&apos; speichern?</translation>
    </message>
    <message>
        <source>The instrument cannot be set up for these test details; the shunt on the page &quot;Test equipment&quot; may be one it cannot use.
The test information is kept; please correct it before the next test.</source>
        <translation>Das Messgerät kann für diese Prüfinformationen nicht eingerichtet werden; der Shunt auf der Seite &quot;Prüfmittel&quot; ist womöglich einer, den es nicht verwenden kann.
Die Prüfinformationen bleiben erhalten; bitte korrigieren Sie sie vor der nächsten Prüfung.</translation>
    </message>
    <message>
        <source>The instrument could not be prepared for a test.
%1</source>
        <translation>Das Messgerät konnte nicht für eine Prüfung vorbereitet werden.
%1</translation>
    </message>
    <message>
        <source>The instrument&apos;s configuration could not be saved: %1.
It will not be restored when the instrument is disconnected; please note its settings if you need them again.</source>
        <translation>Die Konfiguration des Messgeräts konnte nicht gesichert werden: %1.
Sie wird beim Trennen des Messgeräts nicht wiederhergestellt; bitte notieren Sie seine Einstellungen, wenn Sie sie wieder benötigen.</translation>
    </message>
    <message>
        <source>The instrument&apos;s former configuration could not be restored.</source>
        <translation>Die frühere Konfiguration des Messgeräts konnte nicht wiederhergestellt werden.</translation>
    </message>
    <message>
        <source>Please check that the instrument is switched on and connected, then press Retry.</source>
        <translation>Bitte prüfen Sie, ob das Messgerät eingeschaltet und angeschlossen ist, und klicken Sie dann auf &quot;Wiederholen&quot;.</translation>
    </message>
    <message>
        <source>The connection to the instrument was lost.
Please check that it is switched on and its cable is plugged in, then press Retry to connect it again.</source>
        <translation>Die Verbindung zum Messgerät wurde unterbrochen.
Bitte prüfen Sie, ob es eingeschaltet und sein Kabel eingesteckt ist, und klicken Sie dann auf &quot;Wiederholen&quot;, um es erneut zu verbinden.</translation>
    </message>
    <message>
        <source>Please try again; if it fails again, the log (Extras &gt; Show log) holds the details for a support request.</source>
        <translation>Bitte versuchen Sie es erneut; schlägt es wieder fehl, stehen die Einzelheiten für eine Supportanfrage im Protokoll (Extras &gt; Protokoll anzeigen).</translation>
    </message>
    <message>
        <source>The log (Extras &gt; Show log) holds the details.</source>
        <translation>Die Einzelheiten stehen im Protokoll (Extras &gt; Protokoll anzeigen).</translation>
    </message>
    <message>
        <source>Please check its settings on the instrument and set them by hand where needed.</source>
        <translation>Bitte prüfen Sie seine Einstellungen am Messgerät und stellen Sie sie, wo nötig, von Hand ein.</translation>
    </message>
    <message>
        <source>The form &apos;%1&apos; cannot be used. Please install the program again.</source>
        <translation>Das Formular &apos;%1&apos; kann nicht verwendet werden. Bitte installieren Sie das Programm erneut.</translation>
    </message>
    <message>
        <source>The certificate &apos;%1&apos; could not be created. Please check that you may write to its folder and that no text of the test information is extremely long, then try again.</source>
        <translation>Das Zertifikat &apos;%1&apos; konnte nicht erstellt werden. Bitte prüfen Sie, ob Sie in seinen Ordner schreiben dürfen und ob kein Text der Prüfinformationen extrem lang ist, und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>Where the certificate must show them, please write them otherwise in the test information and create it again.</source>
        <translation>Wo das Zertifikat sie zeigen muss, schreiben Sie sie bitte in den Prüfinformationen anders und erstellen Sie es erneut.</translation>
    </message>
    <message>
        <source>The user manual &apos;%1&apos; cannot be found. Please install the program again.</source>
        <translation>Das Benutzerhandbuch &apos;%1&apos; wurde nicht gefunden. Bitte installieren Sie das Programm erneut.</translation>
    </message>
    <message>
        <source>The file does not exist.</source>
        <translation>Die Datei existiert nicht.</translation>
    </message>
    <message>
        <source>You may not read it.</source>
        <translation>Sie dürfen sie nicht lesen.</translation>
    </message>
    <message>
        <source>It is damaged or no recording of this program.</source>
        <translation>Sie ist beschädigt oder keine Aufzeichnung dieses Programms.</translation>
    </message>
    <message>
        <source>Its folder &apos;%1&apos; does not exist.</source>
        <translation>Der Ordner &apos;%1&apos; existiert nicht.</translation>
    </message>
    <message>
        <source>You may not write to its folder &apos;%1&apos;; please choose another one.</source>
        <translation>Sie dürfen nicht in den Ordner &apos;%1&apos; schreiben; bitte wählen Sie einen anderen.</translation>
    </message>
    <message>
        <source>Please check that the disk is not full and that you may write the file.</source>
        <translation>Bitte prüfen Sie, ob der Datenträger nicht voll ist und ob Sie die Datei schreiben dürfen.</translation>
    </message>
    <message>
        <source>The recording &apos;%1&apos; cannot be read.</source>
        <translation>Die Aufzeichnung &apos;%1&apos; kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The recording &apos;%1&apos; is shown, but it cannot be tested with its test details. Please check the test parameters in the test information, then test it again.</source>
        <translation>Die Aufzeichnung &apos;%1&apos; wird angezeigt, kann aber mit ihren Prüfinformationen nicht geprüft werden. Bitte prüfen Sie die Prüfparameter in den Prüfinformationen und prüfen Sie die Aufzeichnung dann erneut.</translation>
    </message>
    <message>
        <source>The recording &apos;%1&apos; cannot be tested with the current test details. Please check the test parameters in the test information.</source>
        <translation>Die Aufzeichnung &apos;%1&apos; kann mit den aktuellen Prüfinformationen nicht geprüft werden. Bitte prüfen Sie die Prüfparameter in den Prüfinformationen.</translation>
    </message>
    <message>
        <source>The recording cannot be saved to &apos;%1&apos;.</source>
        <translation>Die Aufzeichnung kann nicht unter &apos;%1&apos; gespeichert werden.</translation>
    </message>
    <message>
        <source>The values cannot be exported to &apos;%1&apos;.</source>
        <translation>Die Werte können nicht in &apos;%1&apos; exportiert werden.</translation>
    </message>
    <message>
        <source>The instrument did not take every setting of the test. Please check the shunt in the test information, then press Retry.</source>
        <translation>Das Messgerät hat nicht jede Einstellung der Prüfung übernommen. Bitte prüfen Sie den Shunt in den Prüfinformationen und klicken Sie dann auf &quot;Wiederholen&quot;.</translation>
    </message>
    <message>
        <source>The test cannot start with these test parameters. Please check them in the test information.</source>
        <translation>Mit diesen Prüfparametern kann die Prüfung nicht starten. Bitte prüfen Sie sie in den Prüfinformationen.</translation>
    </message>
    <message>
        <source>The folder &apos;%1&apos; for new recordings cannot be created. Please open or save a recording in another folder; new recordings are made there.</source>
        <translation>Der Ordner &apos;%1&apos; für neue Aufzeichnungen kann nicht angelegt werden. Bitte öffnen oder speichern Sie eine Aufzeichnung in einem anderen Ordner; neue Aufzeichnungen entstehen dann dort.</translation>
    </message>
    <message>
        <source>Recording to &apos;%1&apos; is not possible.</source>
        <translation>Aufzeichnen in &apos;%1&apos; ist nicht möglich.</translation>
    </message>
    <message>
        <source>Recording to &apos;%1&apos; has stopped; what was recorded so far is kept.</source>
        <translation>Die Aufzeichnung in &apos;%1&apos; wurde abgebrochen; was bisher aufgezeichnet wurde, bleibt erhalten.</translation>
    </message>
    <message>
        <source>Testing the values of &apos;%1&apos; failed; the test was stopped and what was recorded so far is kept.</source>
        <translation>Das Prüfen der Werte von &apos;%1&apos; ist fehlgeschlagen; die Prüfung wurde beendet, und was bisher aufgezeichnet wurde, bleibt erhalten.</translation>
    </message>
    <message>
        <source>The measuring ranges cannot be shown.
%1</source>
        <translation>Die Messbereiche können nicht angezeigt werden.
%1</translation>
    </message>
    <message>
        <source>Settings file damaged</source>
        <translation>Einstellungsdatei beschädigt</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; cannot be read: a folder of that name is in its place.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; kann nicht gelesen werden: An ihrer Stelle steht ein Ordner dieses Namens.</translation>
    </message>
    <message>
        <source>Please have that folder moved elsewhere before the program is started again.</source>
        <translation>Bitte lassen Sie diesen Ordner an einen anderen Ort verschieben, bevor das Programm wieder gestartet wird.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; cannot be read: your user account is not allowed to read it.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; kann nicht gelesen werden: Ihr Benutzerkonto darf sie nicht lesen.</translation>
    </message>
    <message>
        <source>Please have it made readable for your user account before the program is started again.</source>
        <translation>Bitte lassen Sie sie für Ihr Benutzerkonto lesbar machen, bevor das Programm wieder gestartet wird.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; cannot be read.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Please have it checked before the program is started again.</source>
        <translation>Bitte lassen Sie sie prüfen, bevor das Programm wieder gestartet wird.</translation>
    </message>
    <message>
        <source>Settings file not read</source>
        <translation>Einstellungsdatei nicht gelesen</translation>
    </message>
    <message>
        <source>The program starts with its default settings. Settings you change are kept until it ends, but not saved, so that the file is not written over.</source>
        <translation>Das Programm startet mit seinen Standardeinstellungen. Einstellungen, die Sie ändern, bleiben bis zum Ende des Programms erhalten, werden aber nicht gespeichert, damit die Datei nicht überschrieben wird.</translation>
    </message>
    <message>
        <source>The settings of %1 were not restored: another instrument is connected now.
%1 may still hold the settings of a test; please check them before it is used again. It gets them back when it is connected to this program again.</source>
        <translation>Die Einstellungen von %1 wurden nicht wiederhergestellt: Jetzt ist ein anderes Messgerät angeschlossen.
%1 hat womöglich noch die Einstellungen einer Prüfung; bitte prüfen Sie sie, bevor es wieder verwendet wird. Es erhält sie zurück, sobald es wieder mit diesem Programm verbunden wird.</translation>
    </message>
    <message>
        <source>The last session ended</source>
        <translation>Letzte Sitzung beendet</translation>
    </message>
    <message>
        <source>The test recording to &apos;%1&apos; was stopped; what it recorded is kept there.</source>
        <translation>Die Prüfung, die in &apos;%1&apos; aufzeichnete, wurde abgebrochen; was sie aufgezeichnet hat, bleibt dort erhalten.</translation>
    </message>
    <message>
        <source>Changed test information was kept in &apos;%1&apos;, which no longer exists.</source>
        <translation>Geänderte Prüfinformationen wurden in &apos;%1&apos; aufbewahrt; diese Datei gibt es nicht mehr.</translation>
    </message>
    <message>
        <source>Changed test information that was not saved is kept in &apos;%1&apos;.</source>
        <translation>Geänderte Prüfinformationen, die nicht gespeichert waren, sind in &apos;%1&apos; aufbewahrt.</translation>
    </message>
    <message>
        <source>Changed test information of &apos;%1&apos; that was not saved is kept in &apos;%2&apos;.</source>
        <translation>Geänderte Prüfinformationen zu &apos;%1&apos;, die nicht gespeichert waren, sind in &apos;%2&apos; aufbewahrt.</translation>
    </message>
    <message>
        <source>The changed test information of &apos;%1&apos; could not be kept: no folder could be written.</source>
        <translation>Die geänderten Prüfinformationen zu &apos;%1&apos; konnten nicht aufbewahrt werden: Kein Ordner war beschreibbar.</translation>
    </message>
    <message>
        <source>The changed test information of &apos;%1&apos; could not be kept: it was too long to be recorded.</source>
        <translation>Die geänderten Prüfinformationen zu &apos;%1&apos; konnten nicht aufbewahrt werden: Sie waren zu lang für eine Aufzeichnung.</translation>
    </message>
    <message>
        <source>Open %1</source>
        <translation>%1 öffnen</translation>
    </message>
    <message>
        <source>A button below opens the recording in this window; please save test information where you want to keep it (File &gt; Save as).</source>
        <translation>Eine Schaltfläche unten öffnet die Aufzeichnung in diesem Fenster; bitte speichern Sie Prüfinformationen dort, wo Sie sie aufbewahren möchten (Datei &gt; Speichern unter).</translation>
    </message>
    <message>
        <source>If not, &apos;%1&apos; keeps its former test information, and the changed one stays for the next recording.</source>
        <translation>Wenn nicht, behält &apos;%1&apos; seine bisherigen Prüfinformationen, und die geänderten bleiben für die nächste Aufzeichnung erhalten.</translation>
    </message>
    <message>
        <source>Don&apos;t save</source>
        <translation>Nicht speichern</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; cannot be written: a folder of that name is in its place.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; kann nicht geschrieben werden: An ihrer Stelle steht ein Ordner dieses Namens.</translation>
    </message>
    <message>
        <source>Please have that folder moved elsewhere.</source>
        <translation>Bitte lassen Sie diesen Ordner an einen anderen Ort verschieben.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; cannot be written: a named pipe is in its place.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; kann nicht geschrieben werden: An ihrer Stelle steht eine benannte Pipe.</translation>
    </message>
    <message>
        <source>Please have it moved elsewhere.</source>
        <translation>Bitte lassen Sie es an einen anderen Ort verschieben.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; cannot be written: a socket is in its place.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; kann nicht geschrieben werden: An ihrer Stelle steht ein Socket.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; cannot be written: a device is in its place.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; kann nicht geschrieben werden: An ihrer Stelle steht ein Gerät.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; cannot be written: your user account may not change the file, or not create files in its folder.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; kann nicht geschrieben werden: Ihr Benutzerkonto darf die Datei nicht ändern oder in ihrem Ordner keine Dateien anlegen.</translation>
    </message>
    <message>
        <source>Please have the file and its folder made writable for your user account.</source>
        <translation>Bitte lassen Sie die Datei und ihren Ordner für Ihr Benutzerkonto beschreibbar machen.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; cannot be written: there is no room for it on the disk.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; kann nicht geschrieben werden: Auf dem Datenträger ist kein Platz für sie.</translation>
    </message>
    <message>
        <source>Please have room made on the disk.</source>
        <translation>Bitte lassen Sie auf dem Datenträger Platz schaffen.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; cannot be written.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>Please have it checked.</source>
        <translation>Bitte lassen Sie sie prüfen.</translation>
    </message>
    <message>
        <source>Settings file not written</source>
        <translation>Einstellungsdatei nicht geschrieben</translation>
    </message>
    <message>
        <source>Settings you change, and the settings saved from the instrument to give back to it when the program lets it go, are kept in memory only: if the program does not end normally, they are lost, and the instrument does not get its own settings back. The program saves them as soon as the file can be written.</source>
        <translation>Einstellungen, die Sie ändern, und die vom Messgerät gesicherten Einstellungen, die das Programm ihm zurückgibt, wenn es das Messgerät freigibt, werden nur im Arbeitsspeicher gehalten: Endet das Programm nicht normal, gehen sie verloren, und das Messgerät erhält seine eigenen Einstellungen nicht zurück. Das Programm speichert sie, sobald die Datei geschrieben werden kann.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; cannot be read: a named pipe is in its place.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; kann nicht gelesen werden: An ihrer Stelle steht eine benannte Pipe.</translation>
    </message>
    <message>
        <source>Please have it moved elsewhere before the program is started again.</source>
        <translation>Bitte lassen Sie es an einen anderen Ort verschieben, bevor das Programm wieder gestartet wird.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; cannot be read: a socket is in its place.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; kann nicht gelesen werden: An ihrer Stelle steht ein Socket.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; cannot be read: a device is in its place.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; kann nicht gelesen werden: An ihrer Stelle steht ein Gerät.</translation>
    </message>
    <message>
        <source>The program was ended from outside the last time it ran (a logout, a shutdown or Ctrl+C in a terminal).</source>
        <translation>Das Programm wurde bei seinem letzten Lauf von außen beendet (Abmelden, Herunterfahren oder Strg+C in einem Terminal).</translation>
    </message>
    <message>
        <source>A button below opens the recording in this window.</source>
        <translation>Eine Schaltfläche unten öffnet die Aufzeichnung in diesem Fenster.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; is damaged: it holds no bytes at all, as a crash or a full disk may leave it.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; ist beschädigt: Sie enthält kein einziges Byte, wie es ein Absturz oder eine volle Festplatte hinterlassen kann.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; is damaged: line %2 holds a control character, which no setting holds.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; ist beschädigt: Zeile %2 enthält ein Steuerzeichen, das in keiner Einstellung vorkommt.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; is damaged: line %2 is not UTF-8 text; an editor may have saved it in another encoding.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; ist beschädigt: Zeile %2 ist kein UTF-8-Text; womöglich hat ein Editor sie in einer anderen Kodierung gespeichert.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; is damaged: line %2 is neither a group, a setting nor a comment.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; ist beschädigt: Zeile %2 ist weder eine Gruppe noch eine Einstellung noch ein Kommentar.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; is damaged: the quotes of line %2 are not closed, as in a file cut short.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; ist beschädigt: Die Anführungszeichen in Zeile %2 werden nicht geschlossen, wie in einer abgeschnittenen Datei.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; is damaged: the group of line %2 lacks its &apos;]&apos;.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; ist beschädigt: Der Gruppe in Zeile %2 fehlt ihre &apos;]&apos;.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; is damaged: line %2 holds more than the name of its group.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; ist beschädigt: Zeile %2 enthält mehr als den Namen ihrer Gruppe.</translation>
    </message>
    <message>
        <source>No setting could be read from it: the program starts with its default settings.</source>
        <translation>Aus ihr ließ sich keine Einstellung lesen: Das Programm startet mit seinen Standardeinstellungen.</translation>
    </message>
    <message>
        <source>These settings were read from it and are used: %1.</source>
        <translation>Diese Einstellungen wurden aus ihr gelesen und werden verwendet: %1.</translation>
    </message>
    <message>
        <source>These were not read, as the damage reached them; they have their default values and are not saved again: %1.</source>
        <translation>Diese wurden nicht gelesen, weil die Beschädigung sie betrifft; sie haben ihre Standardwerte und werden nicht wieder gespeichert: %1.</translation>
    </message>
    <message>
        <source>Before the program saves settings, it keeps a copy of the damaged file beside it; the log (Extras &gt; Show log) names the copy.</source>
        <translation>Bevor das Programm Einstellungen speichert, legt es eine Kopie der beschädigten Datei neben ihr ab; das Protokoll (Extras &gt; Protokoll anzeigen) nennt die Kopie.</translation>
    </message>
    <message>
        <source>Waiting for the last values the instrument measured before the stop...</source>
        <translation>Die letzten vor dem Anhalten gemessenen Werte des Messgeräts werden abgewartet...</translation>
    </message>
    <message>
        <source>Its former settings were not restored.</source>
        <translation>Seine früheren Einstellungen wurden nicht wiederhergestellt.</translation>
    </message>
    <message>
        <source>The instrument still sends the values of the measurement stopped before, longer than the program waits for them: its output lags too far behind its answers.</source>
        <translation>Das Messgerät sendet noch immer die Werte der zuvor angehaltenen Messung, länger als das Programm auf sie wartet: Seine Ausgabe hinkt seinen Antworten zu weit hinterher.</translation>
    </message>
    <message>
        <source>Please wait until it has sent them, then try again.</source>
        <translation>Bitte warten Sie, bis es sie gesendet hat, und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>Please wait until it has sent them, then press Retry.</source>
        <translation>Bitte warten Sie, bis es sie gesendet hat, und klicken Sie dann auf &quot;Wiederholen&quot;.</translation>
    </message>
    <message>
        <source>The program&apos;s settings file &apos;%1&apos; is damaged: line %2 runs on into the lines after it (a quote left open, or a backslash at its end), which are read as part of it.</source>
        <translation>Die Einstellungsdatei des Programms &apos;%1&apos; ist beschädigt: Zeile %2 setzt sich in die folgenden Zeilen fort (ein offenes Anführungszeichen oder ein Backslash an ihrem Ende), die als Teil von ihr gelesen werden.</translation>
    </message>
    <message>
        <source>the recordings folder</source>
        <translation>der Ordner der Aufzeichnungen</translation>
    </message>
    <message>
        <source>the instrument last used</source>
        <translation>das zuletzt verwendete Messgerät</translation>
    </message>
    <message>
        <source>the preference to stop the test as soon as a value is outside its limits</source>
        <translation>die Einstellung, die Prüfung zu beenden, sobald ein Wert außerhalb seiner Grenzen liegt</translation>
    </message>
    <message>
        <source>the preference to save the instrument configuration on connecting and restore it on disconnecting</source>
        <translation>die Einstellung, die Gerätekonfiguration beim Verbinden zu sichern und beim Trennen wiederherzustellen</translation>
    </message>
    <message>
        <source>the language</source>
        <translation>die Sprache</translation>
    </message>
    <message>
        <source>the settings saved from an instrument to give back to it</source>
        <translation>die von einem Messgerät gesicherten Einstellungen, die ihm zurückzugeben sind</translation>
    </message>
    <message>
        <source>what the start is to tell of the end of the last session (a stopped test, kept test information)</source>
        <translation>was der Start über das Ende der letzten Sitzung zu melden hat (eine angehaltene Prüfung, aufbewahrte Prüfinformationen)</translation>
    </message>
    <message>
        <source>the setting &apos;%1&apos;</source>
        <translation>die Einstellung &apos;%1&apos;</translation>
    </message>
    <message>
        <source>The certificate follows once every record is tested.</source>
        <translation>Das Zertifikat folgt, sobald alle Datensätze geprüft sind.</translation>
    </message>
    <message>
        <source>Not tested: %1</source>
        <translation>Nicht geprüft: %1</translation>
    </message>
    <message>
        <source>Testing recorded data... %1 %</source>
        <translation>Aufgezeichnete Daten werden geprüft... %1 %</translation>
    </message>
    <message>
        <source>Testing given up</source>
        <translation>Prüfung der Aufzeichnung abgebrochen</translation>
    </message>
    <message>
        <source>Testing the recording</source>
        <translation>Aufzeichnung wird geprüft</translation>
    </message>
    <message>
        <source>Exporting the values</source>
        <translation>Werte werden exportiert</translation>
    </message>
</context>
<context>
    <name>didarad::certificate::TestCertificate</name>
    <message>
        <source>creating protocol...</source>
        <translation>Zertifikat wird erstellt...</translation>
    </message>
    <message>
        <source>Appliance: Brand</source>
        <translation>Prüfling: Marke</translation>
    </message>
    <message>
        <source>Appliance: Model</source>
        <translation>Prüfling: Modell</translation>
    </message>
    <message>
        <source>Appliance: Type</source>
        <translation>Prüfling: Typ</translation>
    </message>
    <message>
        <source>Appliance: Serial number</source>
        <translation>Prüfling: Seriennummer</translation>
    </message>
    <message>
        <source>Appliance: Product description</source>
        <translation>Prüfling: Produktbeschreibung</translation>
    </message>
    <message>
        <source>Appliance: Manufacturer details</source>
        <translation>Prüfling: Herstellerangaben</translation>
    </message>
    <message>
        <source>Appliance: Source for product modes</source>
        <translation>Prüfling: Quelle der Betriebsarten</translation>
    </message>
    <message>
        <source>Product mode: Name of the mode</source>
        <translation>Betriebsart: Bezeichnung der Betriebsart</translation>
    </message>
    <message>
        <source>Product mode: Configuration</source>
        <translation>Betriebsart: Konfiguration</translation>
    </message>
    <message>
        <source>Laboratory: Laboratory</source>
        <translation>Labor: Labor</translation>
    </message>
    <message>
        <source>Laboratory: Address</source>
        <translation>Labor: Anschrift</translation>
    </message>
    <message>
        <source>Laboratory: Site of the test</source>
        <translation>Labor: Ort der Prüfung</translation>
    </message>
    <message>
        <source>Laboratory: Test officers</source>
        <translation>Labor: Prüfer</translation>
    </message>
    <message>
        <source>Report: Report reference</source>
        <translation>Bericht: Berichtsnummer</translation>
    </message>
    <message>
        <source>Instrumentation: Measurement setup</source>
        <translation>Messausrüstung: Messaufbau</translation>
    </message>
    <message>
        <source>Test equipment: Power analyzer</source>
        <translation>Prüfmittel: Leistungsmessgerät</translation>
    </message>
    <message>
        <source>Test equipment: Calibration due</source>
        <translation>Prüfmittel: Kalibrierung fällig</translation>
    </message>
    <message>
        <source>Test equipment: External current shunt</source>
        <translation>Prüfmittel: Externer Stromshunt</translation>
    </message>
    <message>
        <source>Test equipment: Shunt serial number</source>
        <translation>Prüfmittel: Seriennummer des Shunts</translation>
    </message>
    <message>
        <source>Test equipment: Shunt calibration due</source>
        <translation>Prüfmittel: Kalibrierung des Shunts fällig</translation>
    </message>
    <message>
        <source>Test equipment: Measuring software</source>
        <translation>Prüfmittel: Messsoftware</translation>
    </message>
    <message>
        <source>Individual tests</source>
        <translation>Einzelprüfungen</translation>
    </message>
</context>
<context>
    <name>didarad::standards::AverageReadingMethodTest</name>
    <message>
        <source>Average reading method</source>
        <translation>Mittelwert-Ableseverfahren</translation>
    </message>
</context>
<context>
    <name>didarad::standards::CurrentRangeUsageTest</name>
    <message>
        <source>Current range usage</source>
        <translation>Ausnutzung des Strommessbereichs</translation>
    </message>
</context>
<context>
    <name>didarad::standards::DirectReadingMethodTest</name>
    <message>
        <source>Direct meter reading method</source>
        <translation>Direktes Ableseverfahren</translation>
    </message>
</context>
<context>
    <name>didarad::standards::DirectReadingPowerLimitsTest</name>
    <message>
        <source>Power limits</source>
        <translation>Leistungsgrenzwerte</translation>
    </message>
    <message>
        <source>waiting for stable power</source>
        <translation>Warten auf stabile Leistung</translation>
    </message>
</context>
<context>
    <name>didarad::standards::DirectReadingPowerStabilityTest</name>
    <message>
        <source>Power stability</source>
        <translation>Leistungsstabilität</translation>
    </message>
    <message>
        <source>warming up (%1 remaining)</source>
        <translation>Aufwärmphase (noch %1)</translation>
    </message>
    <message>
        <source>measuring (%1 of at least 10 min)</source>
        <translation>Messung läuft (%1 von mindestens 10 min)</translation>
    </message>
</context>
<context>
    <name>didarad::standards::MaximumMeasurementDurationTest</name>
    <message>
        <source>Maximum test duration</source>
        <translation>Maximale Prüfdauer</translation>
    </message>
    <message>
        <source>%1 (exceeded max %2)</source>
        <translation>%1 (Maximum %2 überschritten)</translation>
    </message>
    <message>
        <source>%1 (max. %2)</source>
        <translation>%1 (max. %2)</translation>
    </message>
</context>
<context>
    <name>didarad::standards::MeanAfterWarmUpLimitsTest</name>
    <message>
        <source>Power limits</source>
        <translation>Leistungsgrenzwerte</translation>
    </message>
    <message>
        <source>warming up (%1 remaining)</source>
        <translation>Aufwärmphase (noch %1)</translation>
    </message>
</context>
<context>
    <name>didarad::standards::MinimumMeasurementDurationTest</name>
    <message>
        <source>Minimum test duration</source>
        <translation>Minimale Prüfdauer</translation>
    </message>
    <message>
        <source>%1 (required %2)</source>
        <translation>%1 (erforderlich %2)</translation>
    </message>
    <message>
        <source>%1 reached</source>
        <translation>%1 erreicht</translation>
    </message>
</context>
<context>
    <name>didarad::standards::MonitoredValuesTest</name>
    <message>
        <source>Monitored values</source>
        <translation>Überwachte Werte</translation>
    </message>
</context>
<context>
    <name>didarad::standards::PeriodStabilityTest</name>
    <message>
        <source>Power stability</source>
        <translation>Leistungsstabilität</translation>
    </message>
    <message>
        <source>warming up (%1 remaining)</source>
        <translation>Aufwärmphase (noch %1)</translation>
    </message>
    <message>
        <source>waiting for minimum duration (%1 remaining)</source>
        <translation>Warten auf Mindestdauer (noch %1)</translation>
    </message>
    <message>
        <source>slope %1 mW/h &lt; %2 mW/h</source>
        <translation>Steigung %1 mW/h &lt; %2 mW/h</translation>
    </message>
    <message>
        <source>slope %1 mW/h &gt; %2 mW/h</source>
        <translation>Steigung %1 mW/h &gt; %2 mW/h</translation>
    </message>
</context>
<context>
    <name>didarad::standards::PowerLimit</name>
    <message>
        <source>%1 W is negative: check the current connection</source>
        <translation>%1 W ist negativ: Anschluss des Strompfads prüfen</translation>
    </message>
    <message>
        <source>average power %1 W is negative: check the current connection</source>
        <translation>mittlere Leistung %1 W ist negativ: Anschluss des Strompfads prüfen</translation>
    </message>
    <message>
        <source>average power %1 W &lt; %2 W</source>
        <translation>mittlere Leistung %1 W &lt; %2 W</translation>
    </message>
    <message>
        <source>average power %1 W &gt; %2 W</source>
        <translation>mittlere Leistung %1 W &gt; %2 W</translation>
    </message>
</context>
<context>
    <name>didarad::standards::RangeUsageTest</name>
    <message>
        <source>Range usage</source>
        <translation>Messbereichsausnutzung</translation>
    </message>
</context>
<context>
    <name>didarad::standards::SamplingLimitedDurationEnergyTest</name>
    <message>
        <source>Energy</source>
        <translation>Energie</translation>
    </message>
    <message>
        <source>energy %1 Wh</source>
        <translation>Energie %1 Wh</translation>
    </message>
</context>
<context>
    <name>didarad::standards::SamplingLimitedDurationPowerLimitsTest</name>
    <message>
        <source>Power limits</source>
        <translation>Leistungsgrenzwerte</translation>
    </message>
</context>
<context>
    <name>didarad::standards::SamplingMethodTest</name>
    <message>
        <source>Sampling method</source>
        <translation>Abtastverfahren</translation>
    </message>
</context>
<context>
    <name>didarad::standards::SamplingNonCyclicPowerLimitsTest</name>
    <message>
        <source>Power limits</source>
        <translation>Leistungsgrenzwerte</translation>
    </message>
    <message>
        <source>waiting for minimum duration (%1 remaining)</source>
        <translation>Warten auf Mindestdauer (noch %1)</translation>
    </message>
</context>
<context>
    <name>didarad::standards::SamplingNonCyclicPowerStabilityTest</name>
    <message>
        <source>Power stability</source>
        <translation>Leistungsstabilität</translation>
    </message>
    <message>
        <source>waiting for minimum duration (%1 remaining)</source>
        <translation>Warten auf Mindestdauer (noch %1)</translation>
    </message>
    <message>
        <source>slope %1 mW/h &lt; %2 mW/h</source>
        <translation>Steigung %1 mW/h &lt; %2 mW/h</translation>
    </message>
    <message>
        <source>slope %1 mW/h &gt; %2 mW/h</source>
        <translation>Steigung %1 mW/h &gt; %2 mW/h</translation>
    </message>
</context>
<context>
    <name>didarad::standards::SamplingNonCyclicVaryingPowerStabilityTest</name>
    <message>
        <source>Power stability</source>
        <translation>Leistungsstabilität</translation>
    </message>
    <message>
        <source>waiting for minimum duration (%1 remaining)</source>
        <translation>Warten auf Mindestdauer (noch %1)</translation>
    </message>
</context>
<context>
    <name>didarad::standards::SupplyFrequencyTest</name>
    <message>
        <source>Voltage frequency</source>
        <translation>Spannungsfrequenz</translation>
    </message>
</context>
<context>
    <name>didarad::standards::SupplyMaximumCrestFactorTest</name>
    <message>
        <source>Maximum crest factor</source>
        <translation>Maximaler Scheitelfaktor</translation>
    </message>
</context>
<context>
    <name>didarad::standards::SupplyMinimumCrestFactorTest</name>
    <message>
        <source>Minimum crest factor</source>
        <translation>Minimaler Scheitelfaktor</translation>
    </message>
</context>
<context>
    <name>didarad::standards::SupplyUthd13Test</name>
    <message>
        <source>Voltage total harmonic distortion</source>
        <translation>Gesamtoberschwingungsgehalt der Spannung</translation>
    </message>
</context>
<context>
    <name>didarad::standards::SupplyUtrmsTest</name>
    <message>
        <source>Voltage trms</source>
        <translation>Effektivwert der Spannung</translation>
    </message>
</context>
<context>
    <name>didarad::standards::SupplyVoltageTest</name>
    <message>
        <source>Supply voltage</source>
        <translation>Versorgungsspannung</translation>
    </message>
</context>
<context>
    <name>didarad::standards::VoltageRangeUsageTest</name>
    <message>
        <source>Voltage range usage</source>
        <translation>Ausnutzung des Spannungsmessbereichs</translation>
    </message>
</context>
<context>
    <name>didarad::view::CompositeTestModel</name>
    <message>
        <source>Test name</source>
        <translation>Prüfung</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
</context>
<context>
    <name>didarad::view::DeviceConnectionLabelProxy</name>
    <message>
        <source>Search for Tarvos</source>
        <translation>Nach Tarvos suchen</translation>
    </message>
    <message>
        <source>serial no. %1, firmware version %2</source>
        <translation>Seriennr. %1, Firmwareversion %2</translation>
    </message>
</context>
<context>
    <name>didarad::view::RangesFormHandler</name>
    <message>
        <source>sending configuration...</source>
        <translation>Konfiguration wird gesendet...</translation>
    </message>
    <message>
        <source>Configure measuring ranges</source>
        <translation>Messbereiche einstellen</translation>
    </message>
    <message>
        <source>The measuring ranges could not be changed:
%1</source>
        <translation>Die Messbereiche konnten nicht geändert werden:
%1</translation>
    </message>
    <message>
        <source>The instrument did not confirm them in time. Please check that it is switched on and connected, then choose the ranges again.</source>
        <translation>Das Messgerät hat sie nicht rechtzeitig bestätigt. Bitte prüfen Sie, ob es eingeschaltet und angeschlossen ist, und wählen Sie die Bereiche dann erneut.</translation>
    </message>
    <message>
        <source>The instrument does not answer. Please check that it is switched on and connected; the ranges can be changed as soon as it answers again.</source>
        <translation>Das Messgerät antwortet nicht. Bitte prüfen Sie, ob es eingeschaltet und angeschlossen ist; sobald es wieder antwortet, können die Bereiche geändert werden.</translation>
    </message>
    <message>
        <source>They could not be sent to the instrument. Please close this dialog and open it again; the log (Extras &gt; Show log) holds the details.</source>
        <translation>Sie konnten nicht an das Messgerät gesendet werden. Bitte schließen Sie diesen Dialog und öffnen Sie ihn erneut; die Einzelheiten stehen im Protokoll (Extras &gt; Protokoll anzeigen).</translation>
    </message>
    <message>
        <source>The instrument did not take them. Please choose the ranges again; the log (Extras &gt; Show log) names the setting it refused.</source>
        <translation>Das Messgerät hat sie nicht übernommen. Bitte wählen Sie die Bereiche erneut; das Protokoll (Extras &gt; Protokoll anzeigen) nennt die abgelehnte Einstellung.</translation>
    </message>
    <message>
        <source>The instrument still sends the values measured before the change, longer than the program waits for them: its output lags too far behind its answers. Please wait until it has sent them, then choose the ranges again.</source>
        <translation>Das Messgerät sendet noch immer die vor der Änderung gemessenen Werte, länger als das Programm auf sie wartet: Seine Ausgabe hinkt seinen Antworten zu weit hinterher. Bitte warten Sie, bis es sie gesendet hat, und wählen Sie die Bereiche dann erneut.</translation>
    </message>
</context>
<context>
    <name>didarad::view::TestDetailsDialogHandler</name>
    <message>
        <source>Please choose an entry.</source>
        <translation>Bitte wählen Sie einen Eintrag.</translation>
    </message>
    <message>
        <source>The value must be greater than 0.</source>
        <translation>Der Wert muss größer als 0 sein.</translation>
    </message>
    <message>
        <source>Invalid test information</source>
        <translation>Ungültige Prüfinformationen</translation>
    </message>
    <message>
        <source>Please correct &quot;%1&quot; on the page &quot;%2&quot;.
%3</source>
        <translation>Bitte korrigieren Sie &quot;%1&quot; auf der Seite &quot;%2&quot;.
%3</translation>
    </message>
    <message>
        <source>The duration must be longer than 00:00:00.</source>
        <translation>Die Dauer muss länger als 00:00:00 sein.</translation>
    </message>
    <message>
        <source>The average reading method allows 23:00:00 at most.</source>
        <translation>Das Mittelwert-Ableseverfahren erlaubt höchstens 23:00:00.</translation>
    </message>
    <message>
        <source>The value must not be negative.</source>
        <translation>Der Wert darf nicht negativ sein.</translation>
    </message>
    <message>
        <source>Minimum duration</source>
        <translation>Mindestdauer</translation>
    </message>
    <message>
        <source>Stabilization time</source>
        <translation>Stabilisierungszeit</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Benutzerdefiniert</translation>
    </message>
    <message>
        <source>30 min (Household appliances)</source>
        <translation>30 min (Haushaltsgeräte)</translation>
    </message>
    <message>
        <source>10 min (Other)</source>
        <translation>10 min (Sonstige)</translation>
    </message>
    <message>
        <source>%1: the stored %2 cannot be shown here; it is kept unless you change it.</source>
        <translation>%1: Der gespeicherte Wert %2 kann hier nicht angezeigt werden; er bleibt erhalten, solange Sie ihn nicht ändern.</translation>
    </message>
    <message>
        <source>ohms</source>
        <translation>Ohm</translation>
    </message>
    <message>
        <source>The resistance of the shunt in ohms</source>
        <translation>Der Widerstand des Shunts in Ohm</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a number (decimal separator &quot;%2&quot;).</source>
        <translation>&quot;%1&quot; ist keine Zahl (Dezimaltrennzeichen &quot;%2&quot;).</translation>
    </message>
    <message>
        <source>The test information cannot be read. Please check the entries on every page; the log (Extras &gt; Show log) names the one that cannot be taken.</source>
        <translation>Die Prüfinformationen können nicht gelesen werden. Bitte prüfen Sie die Einträge auf allen Seiten; das Protokoll (Extras &gt; Protokoll anzeigen) nennt den, der nicht übernommen werden kann.</translation>
    </message>
    <message>
        <source>The resistance must be from %1 to %2 ohms.</source>
        <translation>Der Widerstand muss zwischen %1 und %2 Ohm liegen.</translation>
    </message>
</context>
<context>
    <name>didarad::view::TestInformationGuard</name>
    <message>
        <source>Test information too long</source>
        <translation>Prüfinformationen zu lang</translation>
    </message>
    <message>
        <source>The test information is too long to be recorded: its texts take %1 MB, and a recording holds at most %2 MB of them.
Please shorten the longest texts in the test information.</source>
        <translation>Die Prüfinformationen sind zu lang für eine Aufzeichnung: Ihre Texte belegen %1 MB, eine Aufzeichnung fasst davon höchstens %2 MB.
Bitte kürzen Sie die längsten Texte in den Prüfinformationen.</translation>
    </message>
    <message>
        <source>Text too long for the field</source>
        <translation>Text zu lang für das Feld</translation>
    </message>
    <message>
        <source>The field holds at most %1 characters; with what was put in, it would hold %2.
Nothing was put in. Please put longer texts into a field of several lines.</source>
        <translation>Das Feld fasst höchstens %1 Zeichen; mit dem Eingefügten wären es %2.
Es wurde nichts eingefügt. Bitte geben Sie längere Texte in ein mehrzeiliges Feld ein.</translation>
    </message>
</context>
<context>
    <name>gui::common::SignalWait</name>
    <message>
        <source>no answer within %1 s</source>
        <translation>keine Antwort innerhalb von %1 s</translation>
    </message>
    <message>
        <source>the program ends</source>
        <translation>das Programm wird beendet</translation>
    </message>
</context>
<context>
    <name>gui::view::ListValueView</name>
    <message>
        <source>… %L1 more</source>
        <translation>… %L1 weitere</translation>
    </message>
    <message>
        <source>Elements %L1 to %L2; the first %L3 are shown.</source>
        <translation>Elemente %L1 bis %L2; die ersten %L3 werden angezeigt.</translation>
    </message>
    <message>
        <source>… %L1 more quantities</source>
        <translation>… %L1 weitere Messgrößen</translation>
    </message>
</context>
<context>
    <name>gui::view::LogDialog</name>
    <message>
        <source>Replace file</source>
        <translation>Datei ersetzen</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; already exists. Do you want to replace it?</source>
        <translation>Die Datei &apos;%1&apos; existiert bereits. Möchten Sie sie ersetzen?</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>Ctrl+C</source>
        <translation>Ctrl+C</translation>
    </message>
    <message>
        <source>Select/input file to save to</source>
        <translation>Datei zum Speichern auswählen/eingeben</translation>
    </message>
    <message>
        <source>log file (*.log)</source>
        <translation>Protokolldateien (*.log)</translation>
    </message>
    <message>
        <source>Error saving file</source>
        <translation>Fehler beim Speichern der Datei</translation>
    </message>
    <message>
        <source>Could not copy &apos;%1&apos; to file &apos;%2&apos;.</source>
        <translation>&apos;%1&apos; konnte nicht in die Datei &apos;%2&apos; kopiert werden.</translation>
    </message>
    <message>
        <source>Please choose a folder you may write to and a disk that is not full.</source>
        <translation>Bitte wählen Sie einen Ordner, in den Sie schreiben dürfen, auf einem Datenträger, der nicht voll ist.</translation>
    </message>
</context>
</TS>
