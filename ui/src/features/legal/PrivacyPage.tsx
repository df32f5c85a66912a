import { PlaceholderPage } from "@/components/PlaceholderPage";

/** Stands in until the page is built. */
export default function PrivacyPage() {
  return <PlaceholderPage title="Privacy Policy" />;
}
