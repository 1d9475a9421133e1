/*
 * Holds formula texts in the language that FormulaProgram compiles, in two tables. Groups 0 and 1
 * are looked up by group and name through NativeFormulaText, which gives the bare text; groups 2
 * and 3 come from ShippedFormulas as whole records with parameters, description and usage. The
 * texts name their parameters freely, so the list a text is compiled with must hold the same
 * names. Nothing here is compiled or checked, and the tables do not change at run time.
 */
#include "outside/qalcen/FormulaTexts.h"

#include <cstring>

namespace qalcen {

// EXITSHORT stands before ENTERSHORT here, while the trading texts below write ENTERSHORT first.
// An index into this array is therefore not the position of a line in those texts; match them by
// name.
const char* const kTradeSystemLines[4] = {"ENTERLONG", "EXITLONG", "EXITSHORT", "ENTERSHORT"};

namespace {

struct NativeText {
    int group;
    const char* name;
    const char* text;
};

// A macro, so that the compiler joins it to the literal that follows; the closing line break keeps
// the statements apart. It needs a parameter N. With a highest high of 12, a lowest low of 10 and
// a close of 11.5 it gives 75. When high and low of the window are equal, 50 takes the place of
// 0/0.
#define QALCEN_KDJ_RSV "RSV:=IF(HHV(HIGH,N)=LLV(LOW,N),50,(CLOSE-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100);\r\n"

// Statements build on earlier ones by name, so their order counts: in MACD, a DIF of 0.5 and a DEA
// of 0.3 give a bar of 0.4. Group 0 draws its lines with ":", while group 1 hides its steps with
// ":=" and leaves ENTERLONG as the one output. VOL and VOL-QOR carry the same text and should be
// edited together. MA2 uses six parameters, the most a formula can have. In CR the average is
// shifted by M1/2.5+1 bars, which is 5 for an M1 of 10.
const NativeText kNativeTexts[] = {
    {0, "MA", "MA1:MA(CLOSE,N1);\r\nMA2:MA(CLOSE,N2);\r\nMA3:MA(CLOSE,N3);\r\nMA4:MA(CLOSE,N4);"},
    {0, "MACD", "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\r\nDEA:EMA(DIF,MID);\r\nMACD:(DIF-DEA)*2,VOLSTICK;"},
    {0, "KDJ", QALCEN_KDJ_RSV "K:SMA(RSV,M1,1);\r\nD:SMA(K,M2,1);\r\nJ:3*K-2*D;"},
    {0, "RSI",
        "LC:=REF(CLOSE,1);\r\nRSI1:SMA(MAX(CLOSE-LC,0),N1,1)/SMA(ABS(CLOSE-LC),N1,1)*100;\r\n"
        "RSI2:SMA(MAX(CLOSE-LC,0),N2,1)/SMA(ABS(CLOSE-LC),N2,1)*100;\r\n"
        "RSI3:SMA(MAX(CLOSE-LC,0),N3,1)/SMA(ABS(CLOSE-LC),N3,1)*100;"},
    {0, "BOLL", "BOLL:MA(CLOSE,N);\r\nUB:BOLL+P*STD(CLOSE,N);\r\nLB:BOLL-P*STD(CLOSE,N);"},
    {0, "WR",
        "WR1:100*(HHV(HIGH,N)-CLOSE)/(HHV(HIGH,N)-LLV(LOW,N));\r\n"
        "WR2:100*(HHV(HIGH,N1)-CLOSE)/(HHV(HIGH,N1)-LLV(LOW,N1));"},
    {0, "CCI", "TYP:=(HIGH+LOW+CLOSE)/3;\r\nCCI:(TYP-MA(TYP,N))/(0.015*AVEDEV(TYP,N));"},
    {0, "ROC", "ROC:100*(CLOSE-REF(CLOSE,N))/REF(CLOSE,N);\r\nMAROC:MA(ROC,M);"},
    {0, "MTM", "MTM:CLOSE-REF(CLOSE,N);\r\nMTMMA:MA(MTM,M);"},
    {0, "PSY", "PSY:COUNT(CLOSE>REF(CLOSE,1),N)/N*100;\r\nPSYMA:MA(PSY,M);"},
    {0, "OBV", "OBV:SUM(IF(CLOSE>REF(CLOSE,1),VOL,IF(CLOSE<REF(CLOSE,1),-VOL,0)),0);\r\nMAOBV:MA(OBV,M);"},
    {0, "VOL", "VOLUME:VOL,VOLSTICK;\r\nMAVOL1:MA(VOLUME,M1);\r\nMAVOL2:MA(VOLUME,M2);"},
    {0, "DMI",
        "TR:=SUM(MAX(MAX(HIGH-LOW,ABS(HIGH-REF(CLOSE,1))),ABS(REF(CLOSE,1)-LOW)),N);\r\n"
        "HD:=HIGH-REF(HIGH,1);\r\nLD:=REF(LOW,1)-LOW;\r\n"
        "DMP:=SUM(IF(HD>0 AND HD>LD,HD,0),N);\r\nDMM:=SUM(IF(LD>0 AND LD>HD,LD,0),N);\r\n"
        "PDI:DMP*100/TR;\r\nMDI:DMM*100/TR;\r\nADX:MA(ABS(MDI-PDI)/(MDI+PDI)*100,M);\r\nADXR:(ADX+REF(ADX,M))/2;"},
    {0, "SAR", "SAR:SAR(STEP,MAXP);"},
    {0, "ASI",
        "LC:=REF(CLOSE,1);\r\nAA:=ABS(HIGH-LC);\r\nBB:=ABS(LOW-LC);\r\nCC:=ABS(HIGH-REF(LOW,1));\r\n"
        "DD:=ABS(LC-REF(OPEN,1));\r\n"
        "R:=IF(AA>BB AND AA>CC,AA+BB/2+DD/4,IF(BB>CC AND BB>AA,BB+AA/2+DD/4,CC+DD/4));\r\n"
        "X:=CLOSE-LC+(CLOSE-OPEN)/2+LC-REF(OPEN,1);\r\nSI:=IF(R=0,0,16*X/R*MAX(AA,BB));\r\n"
        "ASI:SUM(SI,0);\r\nASIT:MA(ASI,M);"},
    {0, "DMA", "DIF:MA(CLOSE,N1)-MA(CLOSE,N2);\r\nDIFMA:MA(DIF,M);"},
    {0, "TRIX", "TR:=EMA(EMA(EMA(CLOSE,N),N),N);\r\nTRIX:(TR-REF(TR,1))/REF(TR,1)*100;\r\nMATRIX:MA(TRIX,M);"},
    {0, "BRAR",
        "BR:SUM(MAX(0,HIGH-REF(CLOSE,1)),N)/SUM(MAX(0,REF(CLOSE,1)-LOW),N)*100;\r\n"
        "AR:SUM(HIGH-OPEN,N)/SUM(OPEN-LOW,N)*100;"},
    {0, "CR",
        "MID:=REF(HIGH+LOW,1)/2;\r\nCR:SUM(MAX(0,HIGH-MID),N)/SUM(MAX(0,MID-LOW),N)*100;\r\n"
        "MA1:REF(MA(CR,M1),M1/2.5+1);"},
    {0, "VR",
        "TH:=SUM(IF(CLOSE>REF(CLOSE,1),VOL,0),N);\r\nTL:=SUM(IF(CLOSE<REF(CLOSE,1),VOL,0),N);\r\n"
        "TQ:=SUM(IF(CLOSE=REF(CLOSE,1),VOL,0),N);\r\nVR:100*(TH*2+TQ)/(TL*2+TQ);\r\nMAVR:MA(VR,M);"},
    {0, "EMV",
        "VOLR:=MA(VOL,N)/VOL;\r\nMID:=100*(HIGH+LOW-REF(HIGH+LOW,1))/(HIGH+LOW);\r\n"
        "EMV:MA(MID*VOLR*(HIGH-LOW)/MA(HIGH-LOW,N),N);\r\nMAEMV:MA(EMV,M);"},
    {0, "VOL-QOR", "VOLUME:VOL,VOLSTICK;\r\nMAVOL1:MA(VOLUME,M1);\r\nMAVOL2:MA(VOLUME,M2);"},
    {0, "MA2",
        "MA1:MA(CLOSE,N1);\r\nMA2:MA(CLOSE,N2);\r\nMA3:MA(CLOSE,N3);\r\nMA4:MA(CLOSE,N4);\r\n"
        "MA5:MA(CLOSE,N5);\r\nMA6:MA(CLOSE,N6);"},
    {0, "FSL", "SWL:(EMA(CLOSE,5)*7+EMA(CLOSE,10)*3)/10;\r\nSWS:EMA(CLOSE,12);"},
    {0, "MCST", "MCST:DMA(IF(AMOUNT>0,AMOUNT/(100*VOL),1/0),MIN(1,VOL/CAPITAL));"},
    {1, "MACD买入", "DIF:=EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\r\nDEA:=EMA(DIF,MID);\r\nENTERLONG:CROSS(DIF,DEA);"},
    {1, "KDJ买入", QALCEN_KDJ_RSV "K:=SMA(RSV,M1,1);\r\nD:=SMA(K,M2,1);\r\nENTERLONG:CROSS(K,D);"},
    {1, "RSI买入",
        "LC:=REF(CLOSE,1);\r\nRSI:=SMA(MAX(CLOSE-LC,0),N,1)/SMA(ABS(CLOSE-LC),N,1)*100;\r\n"
        "ENTERLONG:CROSS(RSI,LL);"},
    {1, "MTM买入", "ENTERLONG:CROSS(CLOSE-REF(CLOSE,N),0);"},
    {1, "BIAS买入", "BIAS:=(CLOSE-MA(CLOSE,N))/MA(CLOSE,N)*100;\r\nENTERLONG:CROSS(BIAS,-LL);"},
    {1, "SAR买入", "ENTERLONG:CROSS(CLOSE,SAR(STEP,MAXP));"},
};

} // namespace

// Returns a pointer to a string literal, which stays valid for the whole run and must not be
// freed. A null name, an unknown name or a known name under the wrong group gives nullptr, as do
// groups 2 and 3.
const char* NativeFormulaText(int group, const char* name)
{
    if (!name)
        return nullptr;
    // strcmp compares bytes, so case counts and Chinese names must come in the same encoding as
    // the literals of the table.
    for (const NativeText& t : kNativeTexts)
        if (t.group == group && std::strcmp(t.name, name) == 0)
            return t.text;
    return nullptr;
}

// The list is built on the first call and then shared by all callers; the reference stays valid
// until the program ends.
const std::vector<ShippedFormula>& ShippedFormulas()
{
    // In group 2 the condition that opens a long position also closes a short one, and the
    // reverse, so a changed condition has to be changed in both lines. RSI sells when the value
    // falls back through HH: with HH at 80, a step from 82 to 78 does it. BOLL with a mean of 10,
    // a deviation of 0.5 and P of 2 has its bands at 11 and 9. In the group 3 MACD text, UP and
    // DOWN split the bars between them, and equal values go to DOWN.
    static const std::vector<ShippedFormula> all = {
        {2, "MA交易", "均线交叉交易系统", 5, {{"SHORT", 1, 120, 1, 5}, {"LONG", 2, 250, 1, 20}},
            "FAST:=MA(CLOSE,SHORT);\r\nSLOW:=MA(CLOSE,LONG);\r\n"
            "ENTERLONG:CROSS(FAST,SLOW);\r\nEXITLONG:CROSS(SLOW,FAST);\r\n"
            "ENTERSHORT:CROSS(SLOW,FAST);\r\nEXITSHORT:CROSS(FAST,SLOW);",
            "短期均线上穿长期均线时买入，下穿时卖出。"},
        {2, "MACD交易", "MACD交易系统", 2,
            {{"SHORT", 5, 20, 1, 12}, {"LONG", 20, 60, 2, 26}, {"MID", 5, 15, 1, 9}},
            "DIF:=EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\r\nDEA:=EMA(DIF,MID);\r\n"
            "ENTERLONG:CROSS(DIF,DEA);\r\nEXITLONG:CROSS(DEA,DIF);\r\n"
            "ENTERSHORT:CROSS(DEA,DIF);\r\nEXITSHORT:CROSS(DIF,DEA);",
            "DIF上穿DEA时买入，下穿时卖出。"},
        {2, "KDJ交易", "KDJ交易系统", 1, {{"N", 5, 30, 1, 9}, {"M1", 2, 10, 1, 3}, {"M2", 2, 10, 1, 3}},
            QALCEN_KDJ_RSV "K:=SMA(RSV,M1,1);\r\nD:=SMA(K,M2,1);\r\n"
            "ENTERLONG:CROSS(K,D);\r\nEXITLONG:CROSS(D,K);\r\nENTERSHORT:CROSS(D,K);\r\nEXITSHORT:CROSS(K,D);",
            "K上穿D时买入，下穿时卖出。"},
        {2, "RSI交易", "RSI交易系统", 1, {{"N", 5, 30, 1, 6}, {"LL", 10, 40, 5, 20}, {"HH", 60, 90, 5, 80}},
            "LC:=REF(CLOSE,1);\r\nRSI:=SMA(MAX(CLOSE-LC,0),N,1)/SMA(ABS(CLOSE-LC),N,1)*100;\r\n"
            "ENTERLONG:CROSS(RSI,LL);\r\nEXITLONG:CROSS(HH,RSI);\r\n"
            "ENTERSHORT:CROSS(HH,RSI);\r\nEXITSHORT:CROSS(RSI,LL);",
            "RSI自下而上穿过LL时买入，自上而下穿过HH时卖出。"},
        {2, "BOLL交易", "布林带交易系统", 6, {{"N", 10, 50, 2, 20}, {"P", 1, 4, 1, 2}},
            "MID:=MA(CLOSE,N);\r\nUPPER:=MID+P*STD(CLOSE,N);\r\nLOWER:=MID-P*STD(CLOSE,N);\r\n"
            "ENTERLONG:CROSS(CLOSE,LOWER);\r\nEXITLONG:CROSS(CLOSE,UPPER);\r\n"
            "ENTERSHORT:CROSS(CLOSE,UPPER);\r\nEXITSHORT:CROSS(CLOSE,LOWER);",
            "收盘价上穿下轨时买入，上穿上轨时卖出。"},
        {3, "三连阳", "连续三日收阳", 8, {},
            "COLORK:CLOSE>OPEN AND REF(CLOSE,1)>REF(OPEN,1) AND REF(CLOSE,2)>REF(OPEN,2);",
            "连续三根K线收盘高于开盘时为1。"},
        {3, "MACD红绿", "MACD多空K线", 2, {{"SHORT", 5, 20, 1, 12}, {"LONG", 20, 60, 2, 26}, {"MID", 5, 15, 1, 9}},
            "DIF:=EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\r\nDEA:=EMA(DIF,MID);\r\n"
            "UP:DIF>DEA,COLOR1;\r\nDOWN:DIF<=DEA,COLOR2;",
            "DIF在DEA之上的K线为一色，其余为另一色。"},
    };
    return all;
}

} // namespace qalcen
